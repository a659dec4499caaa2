// SPDX-License-Identifier: GPL-3.0-or-later
#include "PushButton.h"

#include "Keys.h"

#include <QKeyEvent>
#include <QToolTip>

namespace pagoro {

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
    QPushButton::keyPressEvent(event);
}

bool PushButton::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // Qt shows a tip 2 pixels right of and 16 below the point it is given, to clear the
        // mouse pointer; the hint belongs just below the button instead.
        const QPoint belowButton = mapToGlobal(QPoint(0, height())) - QPoint(2, 16);
        if (!toolTip().isEmpty())
            QToolTip::showText(belowButton, toolTip(), this, {}, kHintDurationMs);
        return true;
    }
    return QPushButton::event(event);
}

} // namespace pagoro
