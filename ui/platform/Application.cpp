#include "Application.h"

#include "PushButton.h"

#include <QFont>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QTranslator>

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

void installGermanTranslation(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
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
    installGermanTranslation(app);
}

} // namespace pagoro
