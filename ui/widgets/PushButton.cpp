// SPDX-License-Identifier: GPL-3.0-or-later
#include "PushButton.h"

#include "Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolTip>

namespace pagoro {

namespace {

// Closes the hint at any key press in any of the program's windows: Qt's tooltip closes on keys
// only on macOS and would stay while the user types.
class HintCloser : public QObject {
public:
    static void Install()
    {
        static HintCloser* closer = nullptr;
        if (!closer) {
            closer = new HintCloser(qApp);
            qApp->installEventFilter(closer);
        }
    }

private:
    using QObject::QObject;

    // A key that is a shortcut reaches the program only as its override request.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
            QToolTip::isVisible())
            closeAtOnce();
        return QObject::eventFilter(watched, event);
    }

    // hideText() lets the tip linger for a moment; the tip window itself can be hidden now.
    static void closeAtOnce()
    {
        QToolTip::hideText();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->inherits("QTipLabel"))
                window->hide();
    }
};

} // namespace

PushButton::PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
}

void PushButton::keyPressEvent(QKeyEvent* event)
{
    if (IsPlainEnter(*event)) {
        click();
        return;
    }
    // Qt's default button clicks on Enter whatever modifiers are held.
    if (IsEnter(*event)) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

bool PushButton::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // Qt shows a tip 2 pixels right of and 16 below the point it is given, to clear the
        // mouse pointer; the hint belongs just below the button instead.
        const QPoint belowButton = mapToGlobal(QPoint(0, height())) - QPoint(2, 16);
        if (!toolTip().isEmpty()) {
            HintCloser::Install();
            QToolTip::showText(belowButton, toolTip(), this, {}, kHintDurationMs);
        }
        return true;
    }
    return QPushButton::event(event);
}

} // namespace pagoro
