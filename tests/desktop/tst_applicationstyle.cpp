// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <QGroupBox>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

using namespace pagoro;

class TestApplicationStyle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetUpApplication(*qApp);
        const auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name(), QStringLiteral("fusion"));
    }

    // Fusion loads its frame's picture by name, which loads every image plugin first.
    void drawingAGroupBoxLoadsNoImagePlugin()
    {
        if (QT_VERSION_MAJOR != 6 || QT_VERSION_MINOR != 4)
            QSKIP("The style draws the frame itself only with Fusion of Qt 6.4");
        QGroupBox box(QStringLiteral("Kontrollen"));
        box.resize(137, 169);
        box.grab();
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("/libQt6Widgets.so"));
        QVERIFY(!mapped.contains("/plugins/imageformats/"));
    }

    // The style draws group boxes itself, to load the frame's picture cheaply: pixel for pixel
    // as Fusion draws them.
    void groupBoxesLookAsFusionDrawsThem_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QSize>("size");
        QTest::newRow("main window's buttons") << "Kontrollen" << false << QSize(137, 169);
        QTest::newRow("untitled") << "" << false << QSize(120, 60);
        QTest::newRow("checkable") << "Rahmen" << true << QSize(120, 60);
        QTest::newRow("small") << "x" << false << QSize(14, 14);
    }

    void groupBoxesLookAsFusionDrawsThem()
    {
        QFETCH(QString, title);
        QFETCH(bool, checkable);
        QFETCH(QSize, size);
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QGroupBox ours(title);
        QGroupBox theirs(title);
        theirs.setStyle(fusion.get());
        for (QGroupBox* box : {&ours, &theirs}) {
            box->setCheckable(checkable);
            box->resize(size);
        }
        const QImage drawn = ours.grab().toImage();
        QCOMPARE(drawn, theirs.grab().toImage());
        // Not two blank boxes: the frame's left edge differs from the ground beside it.
        const int middle = size.height() * 3 / 4;
        QVERIFY(drawn.pixel(0, middle) != drawn.pixel(size.width() / 2, middle));
    }
};

QTEST_MAIN(TestApplicationStyle)
#include "tst_applicationstyle.moc"
