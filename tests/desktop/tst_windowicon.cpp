// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowIcon.h"

#include <QIcon>
#include <QImageReader>
#include <QtTest>

using namespace pagoro;

class TestWindowIcon : public QObject {
    Q_OBJECT

private slots:
    // The pixels built into the program are the menu icon drawn at each size, transparent
    // corners and all, as the SVG renderer draws it.
    void everySizeIsTheMenuIconDrawnAtThatSize()
    {
        const QIcon icon = WindowIcon();
        QList<QSize> sizes;
        for (const int size : kWindowIconSizes)
            sizes.append({size, size});
        QCOMPARE(icon.availableSizes(), sizes);
        for (const int size : kWindowIconSizes) {
            QImageReader reader(QStringLiteral(PAGORO_ICON_SVG));
            reader.setScaledSize({size, size});
            const QImage drawn = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QVERIFY2(!drawn.isNull(), qPrintable(reader.errorString()));
            const QImage built =
                icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(built.size(), drawn.size());
            QCOMPARE(built, drawn);
            QCOMPARE(qAlpha(built.pixel(0, size - 1)), 0);
            QCOMPARE(qAlpha(built.pixel(size / 2, size / 2)), 255);
        }
    }
};

QTEST_MAIN(TestWindowIcon)
#include "tst_windowicon.moc"
