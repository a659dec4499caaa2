// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineEdit.h"

#include "CodePage.h"

#include <QFocusEvent>

namespace pagoro {

LineEdit::LineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

std::string LineEdit::bytes() const { return codepage::encode(text()); }

void LineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason)
        selectAll();
}

} // namespace pagoro
