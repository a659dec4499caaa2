// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "PushButton.h"

#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTranslator>
#include <qdrawutil.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include <malloc.h>

namespace pagoro {

namespace {

// Fusion with the program's hint timing. Fusion draws a group box's frame from a picture in Qt's
// resources, which it loads by file name, and a picture loaded by name has every image plugin
// loaded and asked whether it reads the picture's format first: four plugins and two libraries
// at every start, for two frames. The style loads the same picture as PNG and draws the frame as
// Fusion 6.4 does; on other versions Fusion draws it.
class ApplicationStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return PushButton::kHintDelayMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (QT_VERSION_MAJOR == 6 && QT_VERSION_MINOR == 4 && element == PE_FrameGroupBox &&
            baseStyle()->name() == QStringLiteral("fusion")) {
            constexpr int kFusionGroupBoxTopMargin = 3;
            const auto* box = qobject_cast<const QGroupBox*>(widget);
            const bool titled = !box || box->isCheckable() || !box->title().isEmpty();
            const int top = (titled ? std::max(pixelMetric(PM_ExclusiveIndicatorHeight),
                                               option->fontMetrics.height())
                                    : 0) +
                            kFusionGroupBoxTopMargin;
            qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), {6, 6, 6, 6},
                              groupBoxFrame());
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // Fusion makes each standard icon from pictures of 16, 32 and 128 pixels, all read at once,
    // though no window shows one above 48 (a message box's): the file dialog alone held a
    // megabyte of 128-pixel pictures. An icon keeps the pictures up to the largest size it is shown
    // at, at the screens' pixel ratio, and where none is that large, the smallest above it. The
    // icon theme's icons are read at the size asked for anyway. Where Fusion reads the pictures
    // by name, the style reads them as PNG itself.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override
    {
        const int largest = int(std::ceil(largestShown(which) * qApp->devicePixelRatio()));
        if (const QIcon read = readFusionPictures(which, option, largest); !read.isNull())
            return read;
        const QIcon full = QProxyStyle::standardIcon(which, option, widget);
        if (!full.name().isEmpty())
            return full;
        QIcon kept;
        for (const QIcon::Mode mode :
             {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
            for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
                QList<QSize> sizes = full.availableSizes(mode, state);
                std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) {
                    return a.width() * a.height() < b.width() * b.height();
                });
                for (const QSize size : std::as_const(sizes)) {
                    const QPixmap picture = full.pixmap(size, 1.0, mode, state);
                    // An icon chooses among its pictures by the sizes their names give, and one
                    // of another size of its own would be passed over where Fusion's is taken.
                    // Reading it has changed the icon's choice too: a fresh icon is handed on.
                    if (picture.size() != size)
                        return QProxyStyle::standardIcon(which, option, widget);
                    kept.addPixmap(picture, mode, state);
                    if (std::max(size.width(), size.height()) >= largest)
                        break;
                }
            }
        return kept.isNull() ? full : kept;
    }

private:
    int largestShown(StandardPixmap which) const
    {
        if (which >= SP_MessageBoxInformation && which <= SP_MessageBoxQuestion)
            return pixelMetric(PM_MessageBoxIconSize);
        int largest = 0;
        for (const PixelMetric metric :
             {PM_SmallIconSize, PM_LargeIconSize, PM_IconViewIconSize, PM_ListViewIconSize,
              PM_ToolBarIconSize, PM_TabBarIconSize, PM_ButtonIconSize})
            largest = std::max(largest, pixelMetric(metric));
        return largest;
    }

    // The standard icons Fusion of Qt 6.4 makes from its pictures "<name>-<size>.png", closed
    // and open, after looking in the icon theme under the names given. Null where Fusion makes
    // the icon otherwise: on other versions, right to left, from the icon theme, and where a
    // picture is not of the size its name says.
    QIcon readFusionPictures(StandardPixmap which, const QStyleOption* option, int largest) const
    {
        // Fusion makes some icons from the 16-pixel picture alone.
        constexpr int kEvery = 0;
        struct Pictures {
            StandardPixmap which;
            const char* closed;
            const char* open;
            int only;
            std::array<const char*, 3> themed;
        };
        static constexpr Pictures kPictures[] = {
            {SP_TitleBarMaxButton, "titlebar-max", nullptr, kEvery, {}},
            {SP_TitleBarShadeButton, "titlebar-shade", nullptr, kEvery, {}},
            {SP_TitleBarUnshadeButton, "titlebar-unshade", nullptr, kEvery, {}},
            {SP_TitleBarContextHelpButton, "titlebar-contexthelp", nullptr, kEvery, {}},
            {SP_DesktopIcon, "desktop", nullptr, 16, {"user-desktop", "desktop"}},
            {SP_TrashIcon, "trash", nullptr, kEvery, {"user-trash"}},
            {SP_ComputerIcon, "computer", nullptr, 16, {"computer", "system"}},
            {SP_DriveFDIcon,
             "floppy",
             nullptr,
             16,
             {"media-floppy", "floppy_unmount", "3floppy_unmount"}},
            {SP_DriveHDIcon, "harddrive", nullptr, 16, {"drive-harddisk", "hdd_unmount"}},
            {SP_DriveCDIcon, "cdr", nullptr, kEvery, {"media-optical"}},
            {SP_DriveDVDIcon, "dvd", nullptr, kEvery, {"media-optical"}},
            {SP_DriveNetIcon, "networkdrive", nullptr, 16, {}},
            {SP_DirOpenIcon, "diropen", nullptr, 16, {"folder-open"}},
            {SP_DirClosedIcon, "dirclosed", nullptr, 16, {"folder"}},
            {SP_DirLinkIcon, "dirlink", nullptr, 16, {"emblem-symbolic-link"}},
            {SP_FileIcon, "file", nullptr, kEvery, {"text-x-generic"}},
            {SP_FileLinkIcon, "filelink", nullptr, kEvery, {"emblem-symbolic-link"}},
            {SP_FileDialogToParent, "up", nullptr, kEvery, {"go-up"}},
            {SP_FileDialogNewFolder, "newdirectory", nullptr, kEvery, {"folder-new"}},
            {SP_FileDialogDetailedView, "viewdetailed", nullptr, kEvery, {"view-list-details"}},
            {SP_FileDialogInfoView, "fileinfo", nullptr, kEvery, {}},
            {SP_FileDialogContentsView, "filecontents", nullptr, kEvery, {}},
            {SP_FileDialogListView, "viewlist", nullptr, kEvery, {"view-list-icons"}},
            {SP_FileDialogBack, "left", nullptr, kEvery, {"go-previous"}},
            {SP_DirIcon, "dirclosed", "diropen", kEvery, {"folder"}},
            {SP_DialogOkButton, "standardbutton-ok", nullptr, kEvery, {"dialog-ok"}},
            {SP_DialogCancelButton,
             "standardbutton-cancel",
             nullptr,
             kEvery,
             {"dialog-cancel", "process-stop"}},
            {SP_DialogHelpButton, "standardbutton-help", nullptr, kEvery, {"help-contents"}},
            {SP_DialogOpenButton, "standardbutton-open", nullptr, kEvery, {"folder-open"}},
            {SP_DialogSaveButton, "standardbutton-save", nullptr, kEvery, {"document-save"}},
            {SP_DialogCloseButton, "standardbutton-close", nullptr, kEvery, {"window-close"}},
            {SP_DialogResetButton, "standardbutton-clear", nullptr, kEvery, {"edit-clear"}},
            {SP_DialogDiscardButton, "standardbutton-delete", nullptr, kEvery, {"edit-delete"}},
            {SP_ArrowUp, "up", nullptr, kEvery, {"go-up"}},
            {SP_ArrowDown, "down", nullptr, kEvery, {"go-down"}},
            {SP_ArrowLeft, "left", nullptr, kEvery, {"go-previous"}},
            {SP_ArrowRight, "right", nullptr, kEvery, {"go-next"}},
            {SP_ArrowBack, "left", nullptr, kEvery, {"go-previous"}},
            {SP_ArrowForward, "right", nullptr, kEvery, {"go-next"}},
            {SP_DirHomeIcon, "dirclosed", "diropen", kEvery, {"user-home"}},
            {SP_BrowserReload, "refresh", nullptr, kEvery, {"view-refresh"}},
            {SP_BrowserStop, "stop", nullptr, kEvery, {"process-stop"}},
            {SP_MediaPlay, "media-play", nullptr, kEvery, {"media-playback-start"}},
            {SP_MediaStop, "media-stop", nullptr, kEvery, {"media-playback-stop"}},
            {SP_MediaPause, "media-pause", nullptr, kEvery, {"media-playback-pause"}},
            {SP_MediaSkipForward, "media-skip-forward", nullptr, kEvery, {"media-skip-forward"}},
            {SP_MediaSkipBackward, "media-skip-backward", nullptr, kEvery, {"media-skip-backward"}},
            {SP_MediaSeekForward, "media-seek-forward", nullptr, kEvery, {"media-seek-forward"}},
            {SP_MediaSeekBackward, "media-seek-backward", nullptr, kEvery, {"media-seek-backward"}},
        };
        if (QT_VERSION_MAJOR != 6 || QT_VERSION_MINOR != 4 ||
            baseStyle()->name() != QStringLiteral("fusion"))
            return {};
        if (option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft())
            return {};
        const auto* pictures =
            std::find_if(std::begin(kPictures), std::end(kPictures),
                         [which](const Pictures& row) { return row.which == which; });
        if (pictures == std::end(kPictures))
            return {};
        if (QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty())
            for (const char* name : pictures->themed)
                if (name && !QIcon::fromTheme(QLatin1StringView(name)).isNull())
                    return {};
        QIcon icon;
        for (const auto& [stem, state] :
             {std::pair{pictures->closed, QIcon::Off}, std::pair{pictures->open, QIcon::On}}) {
            if (!stem)
                continue;
            for (const int size : {16, 24, 32, 48, 128}) {
                if (pictures->only != kEvery && size != pictures->only)
                    continue;
                const QString name =
                    QLatin1StringView(stem) + u'-' + QString::number(size) + QStringLiteral(".png");
                if (!QFile::exists(kFusionPictures + name))
                    continue;
                const QPixmap picture = readFusionPicture(name);
                if (picture.size() != QSize(size, size))
                    return {};
                icon.addPixmap(picture, QIcon::Normal, state);
                if (size >= largest)
                    break;
            }
        }
        return icon;
    }

    // Fusion's pictures, read by name in the folder Fusion has them in.
    static constexpr QLatin1StringView kFusionPictures{
        ":/qt-project.org/styles/commonstyle/images/"};

    static QPixmap readFusionPicture(const QString& name)
    {
        QImageReader reader(kFusionPictures + name, "png");
        reader.setAutoDetectImageFormat(false);
        return QPixmap::fromImage(reader.read());
    }

    const QPixmap& groupBoxFrame() const
    {
        if (!groupBoxFrame_)
            groupBoxFrame_ = readFusionPicture(QStringLiteral("fusion_groupbox.png"));
        return *groupBoxFrame_;
    }

    mutable std::optional<QPixmap> groupBoxFrame_;
};

// Every change of a page builds the whole new text, and a page can be tens of megabytes.
// By default the C library maps blocks above 32 MB freshly from the system for each request and
// unmaps them when freed, so every change of such a page first pays a page fault for each 4 KB of
// it, which can cost more than the change itself. Served from the heap, and the heap not trimmed
// below the largest page, they reuse the same memory from one change to the next.
void KeepLargeTextsInTheHeap()
{
    constexpr int kTrimAbove = 256 << 20;
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, kTrimAbove);
}

// Qt's own texts and those of the page editor's context menu.
void installGermanTranslations(QApplication& app)
{
    for (const QString& name : {QStringLiteral("qtbase_de"), QStringLiteral("qscintilla_de")}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace

QString ApplicationTitle(const QString& programPath)
{
    QString name = programPath.mid(programPath.lastIndexOf(u'/') + 1);
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    // Linux program files are named in lower case: the title starts with a capital all the same.
    return name.left(1).toUpper() + name.mid(1).toLower();
}

void SetUpApplication(QApplication& app)
{
    // Not the display name: Qt would append that to every window's caption.
    QApplication::setApplicationName(ApplicationTitle(QApplication::applicationFilePath()));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new ApplicationStyle);
    // Liberation Sans has nearly the widths of the font the windows were laid out for, so German
    // captions fit their buttons; the system's own sans-serif font is wider.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Liberation Sans"), font.family()});
    font.setPixelSize(11);
    QApplication::setFont(font);
    installGermanTranslations(app);
    KeepLargeTextsInTheHeap();
}

} // namespace pagoro
