// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "PushButton.h"

#include <QFont>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QTranslator>

#include <malloc.h>

namespace pagoro {

namespace {

class HintTiming : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return PushButton::kHintDelayMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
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
    QApplication::setStyle(new HintTiming);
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
