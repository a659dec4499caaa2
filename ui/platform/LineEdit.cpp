// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineEdit.h"

#include "CodePage.h"

#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <limits>

namespace pagoro {

namespace {

// Runs text that is typed, pasted, dropped or committed by an input method through codepage::admit
// before QLineEdit inserts it. Keys and commits that come back unchanged go on as the original
// event. Otherwise QLineEdit gets a copy holding the admitted text, and the copy's accepted state
// is written back to the original. Pastes from the keyboard, paste() and the middle button meet in
// pasteFrom(), which inserts the text itself.
QString admit(const QString& text) { return codepage::admit(text, codepage::Lines::One); }

} // namespace

LineEdit::LineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent)
{
    // QLineEdit's default limit of 32767 characters would cut longer text.
    setMaxLength(std::numeric_limits<int>::max());
}

std::string LineEdit::bytes() const { return codepage::encode(text()); }

void LineEdit::paste() { pasteFrom(QClipboard::Clipboard); }

void LineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // A popup such as the context menu gives the focus back when it closes; selecting all then
    // would lose the user's selection.
    if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason)
        selectAll();
}

void LineEdit::keyPressEvent(QKeyEvent* event)
{
    // Caught before QLineEdit sees the key, as its own paste would insert the clipboard
    // unfiltered.
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        // On X11, Ctrl+Shift+Insert pastes the mouse selection.
        const bool selection = event->key() == Qt::Key_Insert &&
                               event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        pasteFrom(selection ? QClipboard::Selection : QClipboard::Clipboard);
        event->accept();
        return;
    }
    const QString text = admit(event->text());
    if (text == event->text()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent admitted(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), text,
                       event->isAutoRepeat(), quint16(event->count()), event->device());
    QLineEdit::keyPressEvent(&admitted);
    event->setAccepted(admitted.isAccepted());
}

void LineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection()) {
        // Without this, insert() would replace the selected text instead of adding at the cursor.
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
    // The new event only points to this data, so it must live until dropEvent() returns.
    QMimeData data;
    data.setText(admit(event->mimeData()->text()));
    QDropEvent admitted(event->position(), event->possibleActions(), &data, event->buttons(),
                        event->modifiers(), event->type());
    admitted.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&admitted);
    // The drag's source learns the action from the original event; after a move it usually removes
    // its own text.
    event->setDropAction(admitted.dropAction());
    event->setAccepted(admitted.isAccepted());
}

void LineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString text = admit(event->commitString());
    if (text == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent admitted(event->preeditString(), event->attributes());
    admitted.setCommitString(text, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&admitted);
    event->setAccepted(admitted.isAccepted());
}

// As QLineEdit's own paste does: an empty clipboard still deletes the selection.
void LineEdit::pasteFrom(QClipboard::Mode mode)
{
    const QString text = admit(QGuiApplication::clipboard()->text(mode));
    if (text.isEmpty() && !hasSelectedText())
        return;
    endUndoStep();
    insert(text);
    endUndoStep();
}

// QLineEdit ends an undo step when the cursor moves (or a selection is deleted, which insert()
// does itself); its own paste ends one before and after, and insert() alone would join the
// typing around it.
void LineEdit::endUndoStep()
{
    // Moving the cursor would drop the selection that insert() is to replace.
    if (hasSelectedText())
        return;
    const int at = cursorPosition();
    // Setting the current position again is no move, hence the detour: from 5 to 4 and back, or
    // from 0 to 1 and back.
    setCursorPosition(at > 0 ? at - 1 : at + 1);
    setCursorPosition(at);
}

} // namespace pagoro
