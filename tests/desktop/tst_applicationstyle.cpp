// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <QDir>
#include <QGroupBox>
#include <QMetaEnum>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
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
        const QByteArray mapped = mappedFiles();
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
    // Every standard icon, and those that point one way again for right-to-left windows.
    void standardIconsKeepNoLargerPicture_data()
    {
        QTest::addColumn<QStyle::StandardPixmap>("which");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QList<int>>("shown");
        const QList<int> small{16, 22, 24, 32};
        const int box = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        for (const QStyle::StandardPixmap which : everyStandardIcon()) {
            const bool messageBox =
                which >= QStyle::SP_MessageBoxInformation && which <= QStyle::SP_MessageBoxQuestion;
            QTest::newRow(standardIconName(which))
                << which << Qt::LeftToRight << (messageBox ? QList<int>{16, 32, box} : small);
        }
        for (const QStyle::StandardPixmap which :
             {QStyle::SP_FileDialogBack, QStyle::SP_ArrowBack, QStyle::SP_ArrowForward,
              QStyle::SP_ToolBarHorizontalExtensionButton})
            QTest::addRow("%s, right to left", standardIconName(which))
                << which << Qt::RightToLeft << small;
    }

    void standardIconsKeepNoLargerPicture()
    {
        QFETCH(QStyle::StandardPixmap, which);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QList<int>, shown);
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QStyleOption option;
        option.direction = direction;
        const QIcon theirs = fusion->standardIcon(which, &option);
        const QIcon ours = QApplication::style()->standardIcon(which, &option);
        if (theirs.isNull()) {
            QVERIFY(ours.isNull());
            return;
        }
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
        // An icon picks its picture by the size the picture's name gives: where that is not the
        // picture's own, the style keeps every picture, else it would pick another one.
        const bool irregular = irregularPictures().contains(which);
        if (irregular)
            QCOMPARE(ours.availableSizes(), theirs.availableSizes());
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            for (const QSize size : ours.availableSizes(QIcon::Normal, state))
                QVERIFY2(irregular || size.width() <= limit,
                         qPrintable(QString::number(size.width())));
            for (const int extent : shown)
                for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
                    QCOMPARE(ours.pixmap(QSize(extent, extent), ratio, mode, state).toImage(),
                             theirs.pixmap(QSize(extent, extent), ratio, mode, state).toImage());
        }
    }

    // Where the icon theme has an icon for a standard icon, Fusion shows the theme's: so does
    // the style. Each name Fusion looks for is
    // offered alone by a theme of its own.
    void theIconThemeComesFirst_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"folder",
                                 "folder-open",
                                 "folder-new",
                                 "user-home",
                                 "user-trash",
                                 "user-desktop",
                                 "desktop",
                                 "computer",
                                 "system",
                                 "media-floppy",
                                 "floppy_unmount",
                                 "3floppy_unmount",
                                 "hdd_unmount",
                                 "text-x-generic",
                                 "emblem-symbolic-link",
                                 "media-optical",
                                 "drive-harddisk",
                                 "go-up",
                                 "go-down",
                                 "go-previous",
                                 "go-next",
                                 "view-list-details",
                                 "view-list-icons",
                                 "dialog-ok",
                                 "dialog-cancel",
                                 "process-stop",
                                 "help-contents",
                                 "document-save",
                                 "window-close",
                                 "dialog-ok-apply",
                                 "edit-clear",
                                 "edit-delete",
                                 "edit-clear-locationbar-rtl",
                                 "forward",
                                 "view-refresh",
                                 "media-playback-start",
                                 "media-playback-stop",
                                 "media-playback-pause",
                                 "media-skip-forward",
                                 "media-skip-backward",
                                 "media-seek-forward",
                                 "media-seek-backward",
                                 "audio-volume-medium",
                                 "audio-volume-muted",
                                 "dialog-information",
                                 "dialog-warning",
                                 "dialog-error"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void theIconThemeComesFirst()
    {
        QFETCH(QString, name);
        QTemporaryDir themes;
        QVERIFY(themes.isValid());
        const QString theme = QStringLiteral("nur-") + name;
        QVERIFY(QDir(themes.path()).mkpath(theme + QStringLiteral("/16x16/apps")));
        QFile index(themes.filePath(theme + QStringLiteral("/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Nur\nDirectories=16x16/apps\n\n"
                    "[16x16/apps]\nSize=16\nType=Fixed\n");
        index.close();
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::magenta);
        QVERIFY(picture.save(themes.filePath(theme + "/16x16/apps/" + name + ".png"), "png"));

        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString themeName = QIcon::themeName();
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(searchPaths);
            QIcon::setThemeName(themeName);
        });
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(theme);
        QVERIFY(QIcon::hasThemeIcon(name));

        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        int themed = 0;
        for (const QStyle::StandardPixmap which : everyStandardIcon()) {
            const QIcon theirs = fusion->standardIcon(which);
            const QIcon ours = QApplication::style()->standardIcon(which);
            QCOMPARE(ours.name(), theirs.name());
            const QImage shown = theirs.pixmap(16).toImage();
            QVERIFY2(ours.pixmap(16).toImage() == shown, standardIconName(which));
            // Fusion draws some theme icons into its own pictures.
            if (theirs.name() == name ||
                (!shown.isNull() && shown.pixelColor(shown.rect().bottomRight()) == Qt::magenta))
                ++themed;
        }
        QVERIFY2(themed > 0, "Fusion shows the theme's icon for some standard icon");
    }

private:
    static QByteArray mappedFiles()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    }

    // All but the tab bar's close button and the title bar's menu, which no window of the
    // program has.
    static QList<QStyle::StandardPixmap> everyStandardIcon()
    {
        QList<QStyle::StandardPixmap> every;
        const QMetaEnum names = QMetaEnum::fromType<QStyle::StandardPixmap>();
        for (int i = 0; i < names.keyCount(); ++i) {
            const auto which = QStyle::StandardPixmap(names.value(i));
            if (which < QStyle::NStandardPixmap && which != QStyle::SP_TabCloseButton &&
                which != QStyle::SP_TitleBarMenuButton)
                every.append(which);
        }
        return every;
    }

    // Fusion's pictures for these are not of the sizes their names say. No window of the program
    // shows one.
    static QList<QStyle::StandardPixmap> irregularPictures()
    {
        return {QStyle::SP_DialogApplyButton,
                QStyle::SP_DialogYesButton,
                QStyle::SP_DialogNoButton,
                QStyle::SP_MediaVolume,
                QStyle::SP_MediaVolumeMuted,
                QStyle::SP_ToolBarHorizontalExtensionButton,
                QStyle::SP_ToolBarVerticalExtensionButton};
    }

    static const char* standardIconName(QStyle::StandardPixmap which)
    {
        return QMetaEnum::fromType<QStyle::StandardPixmap>().valueToKey(which);
    }
};

QTEST_MAIN(TestApplicationStyle)
#include "tst_applicationstyle.moc"
