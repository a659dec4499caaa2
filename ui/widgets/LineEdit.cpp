// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineEdit.h"

#include "AdmittedInput.h"
#include "AppError.h"
#include "CodePage.h"
#include "ErrorBox.h"

#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>

namespace pagoro {

LineEdit::LineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent)
{
    setMaxLength(int(kCapacity));
    for (QObject* child : children()) {
        if (child->inherits("QWidgetLineControl"))
            lineControl = child;
    }
    if (lineControl)
        lineControl->installEventFilter(this);
}

std::string LineEdit::bytes() const { return codepage::encode(text()); }

void LineEdit::paste() { pasteFrom(QClipboard::Clipboard); }

void LineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason)
        selectAll();
}

void LineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        // On X11, Ctrl+Shift+Insert pastes the mouse selection.
        const bool selection = event->key() == Qt::Key_Insert &&
                               event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        pasteFrom(selection ? QClipboard::Selection : QClipboard::Clipboard);
        event->accept();
        return;
    }
    admitted::keyPress(event, codepage::Lines::One,
                       [this](QKeyEvent* e) { QLineEdit::keyPressEvent(e); });
}

void LineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        pasteFrom(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void LineEdit::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    const auto data = admitted::mimeText(*event->mimeData(), codepage::Lines::One);
    // The box comes up after the drop: the program the text came from waits for its end.
    if (event->source() != this && !hasRoomFor(data->text().size())) {
        event->ignore();
        QTimer::singleShot(0, this, [this] { Guarded([this] { throw FieldFull(maxLength()); }); });
        return;
    }
    QDropEvent copy(event->position(), event->possibleActions(), data.get(), event->buttons(),
                    event->modifiers(), event->type());
    copy.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}

void LineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    admitted::inputMethod(event, codepage::Lines::One, Encoding::Windows1252,
                          [this](QInputMethodEvent* e) { QLineEdit::inputMethodEvent(e); });
}

// Qt lays the whole line out again for every repaint, and the blinking cursor repaints twice a
// second: a pasted line of megabytes would keep the window busy for as long as it is open. The
// line control's only timer is the blink.
bool LineEdit::eventFilter(QObject* watched, QEvent* event)
{
    constexpr qsizetype steadyCursorLength = 100'000;
    if (watched == lineControl && event->type() == QEvent::Timer &&
        text().size() > steadyCursorLength)
        return true;
    return QLineEdit::eventFilter(watched, event);
}

// As QLineEdit's own paste does: an empty clipboard still deletes the selection.
void LineEdit::pasteFrom(QClipboard::Mode mode)
{
    Guarded([&] {
        const QString text =
            codepage::admit(QGuiApplication::clipboard()->text(mode), codepage::Lines::One);
        if (text.isEmpty() && !hasSelectedText())
            return;
        if (!hasRoomFor(text.size() - selectionLength()))
            throw FieldFull(maxLength());
        endUndoStep();
        insert(text);
        endUndoStep();
    });
}

bool LineEdit::hasRoomFor(qsizetype added) const { return text().size() + added <= maxLength(); }

// QLineEdit ends an undo step when the cursor moves (or a selection is deleted, which insert()
// does itself); its own paste ends one before and after, and insert() alone would join the
// typing around it.
void LineEdit::endUndoStep()
{
    if (hasSelectedText())
        return;
    const int at = cursorPosition();
    setCursorPosition(at > 0 ? at - 1 : at + 1);
    setCursorPosition(at);
}

} // namespace pagoro
