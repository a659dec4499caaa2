// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "PushButton.h"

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
#include <cmath>
#include <optional>

#include <malloc.h>

namespace pagoro {

namespace {

// Fusion with the program's hint timing. Fusion draws a group box's frame from a picture in Qt's
// resources, which it loads by file name, and a picture loaded by name has every image plugin
// loaded and asked whether it reads the picture's format first: four plugins and two libraries
// at every start, for two frames (about a tenth of the start's CPU). The style loads the same
// picture as PNG and draws the frame as Fusion 6.4 does; on other versions, or where the picture
// is not found, Fusion draws it.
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
            baseStyle()->name() == QStringLiteral("fusion") && !groupBoxFrame().isNull()) {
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
    // icon theme's icons are read at the size asked for anyway.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override
    {
        const int largest = int(std::ceil(largestShown(which) * qApp->devicePixelRatio()));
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

    // Fusion's picture of the frame, where Qt 6.4 keeps it in its resources; null where another
    // build keeps it elsewhere, and Fusion then draws the frame itself.
    const QPixmap& groupBoxFrame() const
    {
        if (!groupBoxFrame_) {
            QImageReader reader(
                QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"),
                "png");
            reader.setAutoDetectImageFormat(false);
            groupBoxFrame_ = QPixmap::fromImage(reader.read());
        }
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
