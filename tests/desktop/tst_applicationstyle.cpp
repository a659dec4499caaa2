// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <QGroupBox>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <cmath>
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

    // Fusion reads each standard icon at 16, 32 and 128 pixels at once. The style's icons keep no
    // picture above the largest size they are shown at (at the screen's pixel ratio; CTest runs
    // this once more at a ratio of 2), and look as Fusion's at the sizes shown, open or closed.
    void standardIconsKeepNoLargerPicture_data()
    {
        QTest::addColumn<QStyle::StandardPixmap>("which");
        QTest::addColumn<QList<int>>("shown");
        const QList<int> small{16, 22, 24, 32};
        QTest::newRow("back") << QStyle::SP_FileDialogBack << small;
        QTest::newRow("to parent") << QStyle::SP_FileDialogToParent << small;
        QTest::newRow("new folder") << QStyle::SP_FileDialogNewFolder << small;
        QTest::newRow("detailed view") << QStyle::SP_FileDialogDetailedView << small;
        QTest::newRow("folder") << QStyle::SP_DirIcon << small;
        QTest::newRow("file") << QStyle::SP_FileIcon << small;
        QTest::newRow("computer") << QStyle::SP_ComputerIcon << small;
        QTest::newRow("open button") << QStyle::SP_DialogOpenButton << small;
        const int box = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        QTest::newRow("warning") << QStyle::SP_MessageBoxWarning << QList<int>{16, 32, box};
        QTest::newRow("critical") << QStyle::SP_MessageBoxCritical << QList<int>{16, 32, box};
    }

    void standardIconsKeepNoLargerPicture()
    {
        QFETCH(QStyle::StandardPixmap, which);
        QFETCH(QList<int>, shown);
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        const QIcon theirs = fusion->standardIcon(which);
        const QIcon ours = QApplication::style()->standardIcon(which);
        if (!theirs.name().isEmpty())
            QSKIP("The icon comes from the icon theme");
        const qreal ratio = qApp->devicePixelRatio();
        QCOMPARE(ratio, qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? 2.0 : 1.0);
        // The largest picture kept: Fusion's smallest that is at least as large as the largest
        // size shown, or else its largest.
        const int wanted = int(std::ceil(shown.back() * ratio));
        int limit = 0;
        for (const QSize size : theirs.availableSizes())
            if (size.width() >= wanted && (limit == 0 || size.width() < limit))
                limit = size.width();
        for (const QSize size : theirs.availableSizes())
            if (size.width() < wanted)
                limit = std::max(limit, size.width());
        QVERIFY(!ours.availableSizes().isEmpty());
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            for (const QSize size : ours.availableSizes(QIcon::Normal, state))
                QVERIFY2(size.width() <= limit, qPrintable(QString::number(size.width())));
            for (const int extent : shown)
                for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
                    QCOMPARE(ours.pixmap(QSize(extent, extent), ratio, mode, state).toImage(),
                             theirs.pixmap(QSize(extent, extent), ratio, mode, state).toImage());
        }
    }
};

QTEST_MAIN(TestApplicationStyle)
#include "tst_applicationstyle.moc"
