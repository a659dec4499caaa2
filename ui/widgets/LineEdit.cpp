// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineEdit.h"

#include "AdmittedInput.h"
#include "AppError.h"
#include "ClickHandlers.h"
#include "CodePage.h"
#include "FieldAccessible.h"
#include "Keys.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace pagoro {

namespace {

// As QLineEdit: between the style's contents rectangle and the text.
constexpr int kMargin = 1;
// The blinking cursor would keep a line this long repainting for as long as the window is open.
constexpr qsizetype kSteadyCursorLength = 100'000;
// Characters an input method sees on either side of the cursor.
constexpr qsizetype kSurrounding = 256;

// The tab splits the menu text: QMenu shows what follows it in the shortcut column. It registers
// no shortcut, so the keys themselves are still handled in editKey().
QString accel(QKeySequence::StandardKey key)
{
    if (!QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return {};
    return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

// Looks the label up in QLineEdit's own translation context, so the wording passed in, ampersand
// included, has to match Qt's source string or it stays English.
QString lineEditText(const char* text) { return QCoreApplication::translate("QLineEdit", text); }

// QLineEdit's own rule for what a key press types.
bool typesText(const QKeyEvent& event)
{
    // Takes the event's text, not its key code, so the result follows the keyboard layout. Keys
    // without text, such as the arrows, end here.
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    // Format characters, such as a zero width joiner, are not printable and would fail the last
    // test, so they are let in first, whatever modifiers are held.
    if (c.category() == QChar::Other_Format)
        return true;
    // Compares for exactly Ctrl or Ctrl+Shift. Ctrl+Alt gets past this on purpose of the
    // comparison, as AltGr may arrive in that form and does type characters.
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // A character beyond the 16-bit range comes as two surrogates, and the first alone is not
    // printable, so the pair is tested as a whole.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

// Ctrl+Y counts as redo even on platforms whose standard redo key is another one.
bool isRedo(const QKeyEvent& event)
{
    return event.matches(QKeySequence::Redo) ||
           (event.key() == Qt::Key_Y && event.modifiers() == Qt::ControlModifier);
}

// The keys the field takes before any shortcut of its window, as QLineEdit does.
bool isEditingShortcut(const QKeyEvent& event)
{
    static constexpr QKeySequence::StandardKey keys[] = {
        QKeySequence::Copy,
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::Redo,
        QKeySequence::Undo,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfBlock,
        QKeySequence::SelectEndOfBlock,
        QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument,
        QKeySequence::SelectAll,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine,
    };
    if (isRedo(event) ||
        std::any_of(std::begin(keys), std::end(keys), [&](auto key) { return event.matches(key); }))
        return true;
    // The modifiers are compared whole: Shift alone or the keypad flag alone passes, both together
    // do not.
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier &&
        modifiers != Qt::KeypadModifier)
        return false;
    // Qt numbers its non-character keys from Key_Escape upwards, so this claims every key that
    // stands for a character. Return and Enter lie above it and stay free for shortcuts.
    if (event.key() < Qt::Key_Escape)
        return true;
    switch (event.key()) {
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right: return true;
    default: return false;
    }
}

} // namespace

LineEdit::LineEdit(const QString& text, QWidget* parent) : QWidget(parent)
{
    InstallFieldAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute Qt sends a plain QWidget no input method events, and
    // inputMethodEvent() would not be reached.
    setAttribute(Qt::WA_InputMethodEnabled);
    // Lets Qt merge waiting key presses into one event with a longer text. typed() therefore takes
    // a string, not a single character.
    setAttribute(Qt::WA_KeyCompression);
    setAttribute(Qt::WA_MacShowFocusRect);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    // Goes straight to field_, cut to the limit, with no signal and no scrolling.
    field_.setText(text.left(maxLength_));
}

LineEdit::~LineEdit() = default;

// Replaces the text on the program's behalf. It bypasses change(), so textChanged is emitted but
// textEdited is not, and a text over the limit is cut without an error.
void LineEdit::setText(const QString& text)
{
    const QString shown = text.left(maxLength_);
    // Has to be worked out before field_ takes the new text. Setting the same text again emits no
    // textChanged, yet still drops the composition and resets the scroll position.
    const bool changed = shown != field_.text();
    const qsizetype before = field_.cursor();
    const QString old = field_.text();
    field_.setText(shown);
    preedit_.clear();
    // Scrolling starts over from the beginning of the text; scrollToCursor() then moves on only as
    // far as the cursor requires.
    first_ = 0;
    scrollToCursor();
    update();
    if (changed) {
        if (QAccessible::isActive()) {
            QAccessibleTextUpdateEvent event(this, 0, old, shown);
            QAccessible::updateAccessibility(&event);
        }
        emit textChanged(field_.text());
    }
    if (before != field_.cursor())
        emit cursorPositionChanged(int(before), int(field_.cursor()));
}

std::string LineEdit::bytes() const { return codepage::encode(text()); }

void LineEdit::setReadOnly(bool readOnly)
{
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    // A read-only field shows no cursor, so the blink timer has to be stopped or started again
    // here. The call also repaints.
    restartBlink();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // The event carries the flags that have flipped, not their new values, so this is true
        // when read-only is switched off as well.
        changed.readOnly = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void LineEdit::setCursorPosition(int at) { moveCursor(at, false); }

void LineEdit::setSelection(int start, int length)
{
    // The start is widened before the addition, so that on a 64-bit build two large int values
    // cannot overflow.
    change([&] { field_.select(start, qsizetype(start) + length); });
}

void LineEdit::selectAll()
{
    change([&] { field_.select(0, field_.size()); });
}

// Empties the field as an edit: inserting nothing over a full selection deletes it. Unlike
// setText(), this goes through change() and so can emit textEdited too.
void LineEdit::clear()
{
    change([&] {
        field_.select(0, field_.size());
        field_.insert({});
    });
}

void LineEdit::undo()
{
    change([&] { field_.undo(); });
}

void LineEdit::redo()
{
    change([&] { field_.redo(); });
}

void LineEdit::cut()
{
    if (readOnly_ || !hasSelectedText())
        return;
    // The copy comes first, because erasing removes the selected text it reads.
    copy();
    change([&] { field_.erase(field_.cursor()); });
}

void LineEdit::copy() const { copyTo(QClipboard::Clipboard); }

void LineEdit::paste() { pasteFrom(QClipboard::Clipboard); }

void LineEdit::insert(const QString& text)
{
    // The selected characters count as free, since the insertion replaces them. With a limit of
    // 10, 9 characters present and 3 selected, the room is 10 - 9 + 3 = 4.
    const qsizetype room = maxLength_ - field_.size() + selectionLength();
    // What does not fit is cut off silently, whereas pasteFrom() refuses the whole text. The lower
    // bound matters: QString::left() returns the entire string for a negative length.
    change([&] { field_.insert(text.left(std::max<qsizetype>(room, 0))); });
}

// The common path of the edits and cursor moves made here. It records the state, runs the given
// step, compares, brings the view up to date and then notifies. Several operations on field_
// inside one step therefore produce one set of signals.
template <class Change> void LineEdit::change(const Change& run)
{
    // The revision stands in for the text: comparing two numbers tells whether it was edited
    // without comparing what may be very long strings.
    const std::size_t revision = field_.revision();
    const qsizetype cursor = field_.cursor();
    const qsizetype start = field_.selectionStart();
    const qsizetype end = field_.selectionEnd();
    // Only the accessibility event needs the old text, so it is fetched just when an assistive
    // client is listening.
    const QString before = QAccessible::isActive() ? field_.text() : QString();
    run();
    // A composition belongs to the text it was started in, so an edit ends it. takeInputMethod()
    // stores its new composition after change() for this reason.
    if (!preedit_.isEmpty() && revision != field_.revision())
        preedit_.clear();
    scrollToCursor();
    restartBlink();
    const bool edited = revision != field_.revision();
    const bool moved = cursor != field_.cursor();
    // The first half rules out the case of no selection before and none after, where a plain
    // cursor move must not count as a selection change. With 2 to 5 selected before and nothing
    // after, the selection has changed.
    const bool selected = (start != end || field_.hasSelection()) &&
                          (start != field_.selectionStart() || end != field_.selectionEnd());
    if (QAccessible::isActive()) {
        if (edited) {
            QAccessibleTextUpdateEvent event(this, 0, before, field_.text());
            QAccessible::updateAccessibility(&event);
        }
        // The selection event already carries the cursor position, so a separate cursor event is
        // sent only when the selection stayed the same.
        if (selected) {
            QAccessibleTextSelectionEvent event(this, int(field_.selectionStart()),
                                                int(field_.selectionEnd()));
            event.setCursorPosition(int(field_.cursor()));
            QAccessible::updateAccessibility(&event);
        } else if (moved) {
            QAccessibleTextCursorEvent event(this, int(field_.cursor()));
            QAccessible::updateAccessibility(&event);
        }
    }
    // The signals come last, when scrolling, blinking and accessibility already match the new
    // text, so a slot that queries the field finds it consistent.
    if (edited) {
        emit textChanged(field_.text());
        emit textEdited(field_.text());
    }
    if (moved)
        emit cursorPositionChanged(int(cursor), int(field_.cursor()));
    if (selected)
        emit selectionChanged();
}

// With mark set the anchor stays and the selection stretches to the new position; without it the
// cursor just moves.
void LineEdit::moveCursor(qsizetype at, bool mark)
{
    change([&] { field_.moveTo(at, mark); });
}

void LineEdit::typed(const QString& text)
{
    // Same sum as in insert(), but a full field returns before change(), so a key pressed there
    // has no effect and emits nothing.
    const qsizetype room = maxLength_ - field_.size() + selectionLength();
    if (room <= 0)
        return;
    // The step is marked as typing, as input method commits are; insert() and pasteFrom() leave
    // the mark out.
    change([&] { field_.insert(text.left(room), FieldText::Step::Typing); });
}

void LineEdit::copyTo(QClipboard::Mode mode) const
{
    // An empty selection must not overwrite what the clipboard holds. Callers can therefore call
    // this after any mouse or Shift action without checking first.
    if (!hasSelectedText())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Platforms without a mouse selection are turned away here, which spares the callers the test.
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return;
    clipboard->setText(selectedText(), mode);
}

bool LineEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key to this field as an ordinary key press
        // instead of triggering a shortcut of the window.
        if (isEditingShortcut(*key)) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void LineEdit::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // A window active again, after a message box or another program's window, gives the field
    // back as the user left it: the next key goes on from there.
    const bool keptTheFocus = reason == Qt::ActiveWindowFocusReason && focusKeptInWindow_;
    // The flag is good for one arrival. Left set, it would suppress selecting all at a later,
    // unrelated window activation.
    focusKeptInWindow_ = false;
    // Arriving by Tab, for example, selects everything, so that typing replaces it. A click sets
    // its own cursor position, and a closing popup has to give back the selection it found.
    if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && !keptTheFocus)
        selectAll();
    restartBlink();
    QWidget::focusInEvent(event);
}

void LineEdit::focusOutEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Remembered only if the window is still on screen when it loses activation. A window
    // deactivated because it was hidden counts as left.
    focusKeptInWindow_ = reason == Qt::ActiveWindowFocusReason && window()->isVisible();
    // The selection survives a switch of window or a popup: the context menu's Cut and Copy work
    // on it while the menu is open.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    restartBlink();
    // Opening the field's own context menu does not finish the editing. It is recognised by its
    // parent, so contextMenu() has to create the menu as a child of this field.
    if (reason != Qt::PopupFocusReason || !QApplication::activePopupWidget() ||
        QApplication::activePopupWidget()->parentWidget() != this)
        emit editingFinished();
    QWidget::focusOutEvent(event);
}

// A window shown again is a new arrival.
void LineEdit::hideEvent(QHideEvent* event)
{
    // A window minimised hides its fields only for the moment: they keep the focus.
    if (!event->spontaneous())
        focusKeptInWindow_ = false;
    QWidget::hideEvent(event);
}

void LineEdit::keyPressEvent(QKeyEvent* event)
{
    // Paste is taken out before admitted::keyPress, because pasteFrom() does its own admission and
    // length check. In a read-only field the key goes on to editKey(), which ignores it.
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        // On X11, Ctrl+Shift+Insert pastes the mouse selection.
        const bool selection = event->key() == Qt::Key_Insert &&
                               event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        pasteFrom(selection ? QClipboard::Selection : QClipboard::Clipboard);
        event->accept();
        return;
    }
    admitted::keyPress(event, codepage::Lines::One, [this](QKeyEvent* e) { editKey(e); });
}

// The order of the tests matters. Moving and copying come before the read-only test, so they work
// in a read-only field; what follows it can change the text. The event is accepted up front, and
// branches that leave the key to the parent set it back to ignored.
void LineEdit::editKey(QKeyEvent* event)
{
    event->accept();
    if (IsEnter(*event)) {
        // Sent for Enter with modifiers as well, while a Form clicks its default button only for
        // Enter without one.
        emit returnPressed();
        emit editingFinished();
        // The window's default button takes Enter too.
        event->ignore();
    } else if (moveKey(event)) {
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (readOnly_) {
        event->ignore();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (isRedo(*event)) {
        redo();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        // erase() takes the position to delete up to, counted from the cursor, so the word
        // boundary is passed and not a length.
        change([&] { field_.erase(field_.wordBefore(field_.cursor())); });
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        change([&] { field_.erase(field_.wordAfter(field_.cursor())); });
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        // Moving to where the cursor already is drops any selection, so the deletion runs from the
        // cursor to the end of the text and not just over the selection.
        change([&] {
            field_.moveTo(field_.cursor(), false);
            field_.erase(field_.size());
        });
    } else if (event->key() == Qt::Key_Backspace &&
               (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0) {
        // Shift and the keypad flag are tolerated, so Shift+Backspace deletes too. Combinations
        // bound to deleting a word were caught further up.
        change([&] { field_.erase(field_.cursor() - 1); });
    } else if (event->matches(QKeySequence::Delete)) {
        change([&] { field_.erase(field_.cursor() + 1); });
    } else if (typesText(*event)) {
        typed(event->text());
    } else {
        event->ignore();
    }
}

// Handles the keys that only move or select, and returns false for others so that editKey() goes
// on testing.
bool LineEdit::moveKey(QKeyEvent* event)
{
    using K = QKeySequence;
    const qsizetype cursor = field_.cursor();
    const auto is = [event](K::StandardKey key) { return event->matches(key); };
    if (is(K::SelectAll)) {
        selectAll();
        // Ctrl+A holds no Shift, so the copy at the end would miss it; it is made here.
        copyTo(QClipboard::Selection);
    } else if (is(K::MoveToNextChar)) {
        // With a selection, an arrow key goes to its edge and not one step on: with 2 to 6
        // selected and the cursor at 6, Left leads to 2, not to 5.
        moveCursor(hasSelectedText() ? field_.selectionEnd() : cursor + 1, false);
    } else if (is(K::MoveToPreviousChar)) {
        moveCursor(hasSelectedText() ? field_.selectionStart() : cursor - 1, false);
    } else if (is(K::SelectNextChar)) {
        moveCursor(cursor + 1, true);
    } else if (is(K::SelectPreviousChar)) {
        moveCursor(cursor - 1, true);
    } else if (is(K::MoveToNextWord)) {
        moveCursor(field_.wordAfter(cursor), false);
    } else if (is(K::MoveToPreviousWord)) {
        moveCursor(field_.wordBefore(cursor), false);
    } else if (is(K::SelectNextWord)) {
        moveCursor(field_.wordAfter(cursor), true);
    } else if (is(K::SelectPreviousWord)) {
        moveCursor(field_.wordBefore(cursor), true);
    } else if (is(K::MoveToStartOfLine) || is(K::MoveToStartOfBlock) ||
               is(K::MoveToStartOfDocument)) {
        home(false);
    } else if (is(K::MoveToEndOfLine) || is(K::MoveToEndOfBlock) || is(K::MoveToEndOfDocument)) {
        end(false);
    } else if (is(K::SelectStartOfLine) || is(K::SelectStartOfBlock) ||
               is(K::SelectStartOfDocument)) {
        home(true);
    } else if (is(K::SelectEndOfLine) || is(K::SelectEndOfBlock) || is(K::SelectEndOfDocument)) {
        end(true);
    } else {
        return false;
    }
    // Shift means the selection was extended, and on X11 a selected text is offered for pasting
    // with the middle button.
    if (event->modifiers() & Qt::ShiftModifier)
        copyTo(QClipboard::Selection);
    return true;
}

void LineEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = int(event->position().x());
    const qsizetype at = positionAt(x);
    // A third press soon after a double click and close to it. This has to be tested before the
    // drag case, because the double click has left a selected word under the pointer.
    if (tripleClick_.isActive() && (event->position().toPoint() - pressedAt_).manhattanLength() <
                                       QApplication::startDragDistance()) {
        // Stopped so that a fourth press counts as an ordinary one.
        tripleClick_.stop();
        selectAll();
        copyTo(QClipboard::Selection);
        return;
    }
    pressedAt_ = event->position().toPoint();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // A press inside the selection may begin a drag or be a simple click, so nothing moves until
    // the pointer travels or the button is released. The end is exclusive: with 2 to 5 selected, a
    // press at 5 starts a new selection.
    if (!extend && hasSelectedText() && at >= field_.selectionStart() &&
        at < field_.selectionEnd()) {
        mayDrag_ = true;
        return;
    }
    selecting_ = true;
    moveCursor(at, extend);
}

void LineEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (mayDrag_) {
        // Small movements are ignored, so that an unsteady click on the selection does not turn
        // into a drag.
        if ((event->position().toPoint() - pressedAt_).manhattanLength() >
            QApplication::startDragDistance())
            startDrag();
        return;
    }
    if (selecting_)
        moveCursor(positionAt(int(event->position().x())), true);
}

void LineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection()) {
        // The cursor goes to the click first, which drops the field's selection: the pasted text
        // is inserted there and replaces nothing.
        moveCursor(positionAt(int(event->position().x())), false);
        pasteFrom(QClipboard::Selection);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The press hit the selection but no drag followed, so it was a click after all and the cursor
    // goes there now. startDrag() clears the flag, so a finished drag does not get here.
    if (mayDrag_) {
        mayDrag_ = false;
        moveCursor(positionAt(int(event->position().x())), false);
    }
    selecting_ = false;
    copyTo(QClipboard::Selection);
}

void LineEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const auto [from, to] = field_.wordAround(positionAt(int(event->position().x())));
    change([&] { field_.select(from, to); });
    copyTo(QClipboard::Selection);
    pressedAt_ = event->position().toPoint();
    // Opens the time span in which mousePressEvent() takes another press as a triple click.
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    // Cleared so that moving the mouse before the button is released does not stretch or drag the
    // word just selected.
    selecting_ = false;
    mayDrag_ = false;
}

void LineEdit::startDrag()
{
    // Cleared before exec(), which runs until the drop and lets other events in meanwhile.
    mayDrag_ = false;
    // The bounds are kept because the cursor and the selection may have changed by the time exec()
    // returns.
    const qsizetype start = field_.selectionStart();
    const qsizetype end = field_.selectionEnd();
    auto* data = new QMimeData;
    data->setText(selectedText());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction action =
        drag->exec(readOnly_ ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction);
    // A move to another target leaves the deletion to this side. For a drop within this field
    // dropEvent() has already moved the text, and deleting here would lose it.
    if (action == Qt::MoveAction && !readOnly_ && drag->target() != this) {
        change([&] {
            field_.select(start, end);
            field_.erase(end);
        });
    }
}

void LineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = contextMenu();
    // popup() returns at once, so the menu has to delete itself on closing; otherwise one would
    // pile up with each click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// As QLineEdit's standard menu, in Qt's German.
QMenu* LineEdit::contextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const bool selection = hasSelectedText();
    // Whether an entry is enabled is decided once, while the menu is built, and that suits a menu
    // made anew for each opening.
    const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QAction* action = menu->addAction(lineEditText(text) + accel(key));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    // A read-only field offers only what leaves it as it is.
    if (!readOnly_) {
        add("&Undo", QKeySequence::Undo, isUndoAvailable(), &LineEdit::undo);
        add("&Redo", QKeySequence::Redo, isRedoAvailable(), &LineEdit::redo);
        menu->addSeparator();
        add("Cu&t", QKeySequence::Cut, selection, &LineEdit::cut);
    }
    add("&Copy", QKeySequence::Copy, selection, &LineEdit::copy);
    if (!readOnly_) {
        const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
        add("&Paste", QKeySequence::Paste, clipboard && clipboard->hasText(), &LineEdit::paste);
        QAction* erase = menu->addAction(lineEditText("Delete"));
        erase->setEnabled(selection);
        connect(erase, &QAction::triggered, this,
                [this] { change([&] { field_.erase(field_.cursor()); }); });
    }
    menu->addSeparator();
    // Offered only if it would change something: not in an empty field, nor when all of the text
    // is selected already.
    add("Select All", QKeySequence::SelectAll,
        field_.size() > 0 && selectionLength() < field_.size(), &LineEdit::selectAll);
    return menu;
}

void LineEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (!readOnly_ && event->mimeData()->hasText()) {
        event->acceptProposedAction();
        // Called directly so that the drop marker shows on entering, before the pointer moves.
        dragMoveEvent(event);
    }
}

void LineEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (readOnly_ || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    dropAt_ = positionAt(int(event->position().x()));
    event->acceptProposedAction();
    update();
}

void LineEdit::dragLeaveEvent(QDragLeaveEvent*)
{
    // -1 lies below any value of first_, so paintEvent() draws no marker.
    dropAt_ = -1;
    update();
}

void LineEdit::dropEvent(QDropEvent* event)
{
    // Reset ahead of the early returns, so the marker disappears whether or not the drop is taken.
    dropAt_ = -1;
    update();
    if (readOnly_ || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Admitted before the room is checked, so the length counted is that of the text to be
    // inserted.
    const QString text = codepage::admit(event->mimeData()->text(), codepage::Lines::One);
    qsizetype at = positionAt(int(event->position().x()));
    // Moving text within the field does not need more room, so the length check is left out for
    // it.
    const bool moved = event->source() == this && event->dropAction() == Qt::MoveAction;
    // The box comes up after the drop: the program the text came from waits for its end.
    if (!moved && !hasRoomFor(text.size())) {
        event->ignore();
        // Passing this as the context cancels the call if the field is destroyed before the event
        // loop gets to it.
        QTimer::singleShot(0, this, [this] { Guarded([this] { throw FieldFull(maxLength()); }); });
        return;
    }
    const qsizetype start = field_.selectionStart();
    const qsizetype end = field_.selectionEnd();
    // Dropping the selection onto itself or its edges would change nothing. Ignoring the drop also
    // avoids an edit.
    if (moved && at >= start && at <= end) {
        event->ignore();
        return;
    }
    // Erasing first shifts what follows to the left. In "abcdef" with "bc" (1 to 3) dropped at 5,
    // erasing leaves "adef", the target becomes 5 - 2 = 3, and the result is "adebcf".
    change([&] {
        if (moved) {
            field_.erase(end);
            if (at > end)
                at -= end - start;
        }
        field_.moveTo(at, false);
        field_.insert(text);
    });
    event->acceptProposedAction();
}

void LineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    admitted::inputMethod(event, codepage::Lines::One, Encoding::Windows1252,
                          [this](QInputMethodEvent* e) { takeInputMethod(e); });
}

void LineEdit::takeInputMethod(QInputMethodEvent* event)
{
    if (readOnly_) {
        event->ignore();
        return;
    }
    const QString commit = event->commitString();
    change([&] {
        // The range to replace is given relative to the cursor: at cursor 5, start -2 and length 2
        // select 3 to 5, which the insertion below then overwrites.
        if (event->replacementLength() > 0) {
            const qsizetype from = field_.cursor() + event->replacementStart();
            field_.select(from, from + event->replacementLength());
        }
        // An event that only updates the composition must not reach insert(), where an empty text
        // would delete the selection. An empty commit with a range does have to, to remove that
        // range.
        if (!commit.isEmpty() || event->replacementLength() > 0) {
            const qsizetype room = maxLength_ - field_.size() + selectionLength();
            field_.insert(commit.left(std::max<qsizetype>(room, 0)), FieldText::Step::Typing);
        }
    });
    // Stored after change(), which clears the composition whenever the text was edited.
    preedit_ = event->preeditString();
    // The cursor stands at the end of the composition unless the input method gives a place of its
    // own below.
    preeditCursor_ = int(preedit_.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes())
        if (attribute.type == QInputMethodEvent::Cursor)
            preeditCursor_ = attribute.start;
    // Needed again although change() has scrolled, since the new composition takes up width that
    // was not known then.
    scrollToCursor();
    update();
    event->accept();
}

QVariant LineEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The input method sees just a section of a long text, and positions are reported relative to
    // its start. With the cursor at 1000, the section runs from 744 to 1256 and the cursor is
    // reported at 256.
    const qsizetype from = std::max<qsizetype>(field_.cursor() - kSurrounding, 0);
    switch (query) {
    case Qt::ImEnabled: return isEnabled() && !readOnly_;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
        const QRect line = lineRect();
        const qsizetype at = query == Qt::ImCursorRectangle ? field_.cursor() : field_.anchor();
        return QRect(xOf(at), line.top(), 1, line.height());
    }
    case Qt::ImFont: return font();
    case Qt::ImCursorPosition: return int(field_.cursor() - from);
    case Qt::ImAnchorPosition:
        // An anchor outside the section is moved to its edge: with the cursor at 1000, an anchor
        // at 0 is reported as 0, meaning 744.
        return int(std::clamp(field_.anchor(), from, field_.cursor() + kSurrounding) - from);
    case Qt::ImSurroundingText: return field_.text().mid(from, 2 * kSurrounding);
    case Qt::ImCurrentSelection: {
        // The selection is trimmed to the same section, so that it agrees with the surrounding
        // text.
        const qsizetype start = std::max(field_.selectionStart(), from);
        const qsizetype end = std::min(field_.selectionEnd(), field_.cursor() + kSurrounding);
        return field_.text().mid(start, std::max<qsizetype>(end - start, 0));
    }
    case Qt::ImMaximumTextLength: return maxLength_;
    case Qt::ImReadOnly: return readOnly_;
    case Qt::ImHints: return int(inputMethodHints());
    default: return QWidget::inputMethodQuery(query);
    }
}

// As QLineEdit's own paste does: an empty clipboard still deletes the selection.
void LineEdit::pasteFrom(QClipboard::Mode mode)
{
    Guarded([&] {
        QString text =
            codepage::admit(QGuiApplication::clipboard()->text(mode), codepage::Lines::One);
        if (text.isEmpty() && !hasSelectedText())
            return;
        // The selection is going to be replaced, so its length is taken off. The check comes
        // before the edit: a text that is too long leaves the field and its selection untouched.
        if (!hasRoomFor(text.size() - selectionLength()))
            throw FieldFull(maxLength());
        change([&] { field_.insert(std::move(text)); });
    });
}

bool LineEdit::hasRoomFor(qsizetype added) const { return field_.size() + added <= maxLength(); }

void LineEdit::initStyleOption(QStyleOptionFrame* option) const
{
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    if (readOnly_)
        option->state |= QStyle::State_ReadOnly;
    option->features = QStyleOptionFrame::None;
}

QSize LineEdit::sizeHint() const
{
    // Applies the style's font and settings first; measured earlier, the hint could be based on
    // the wrong font.
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    const int height = std::max(metrics.height(), 14) + 2 * kMargin;
    const int width = metrics.horizontalAdvance(u'x') * 17 + 2 * kMargin;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize LineEdit::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    const int height = metrics.height() + std::max(2 * kMargin, metrics.leading());
    // Room for one character, the widest in the font, is the least the field asks for.
    const int width = metrics.maxWidth();
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QRect LineEdit::contentRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

QRect LineEdit::lineRect() const
{
    const QRect contents = contentRect();
    const int height = fontMetrics().height();
    // Centres the line, with an odd spare pixel going above: 20 pixels for a 15 pixel line give
    // (20 - 15 + 1) / 2 = 3 above and 2 below.
    const int top = contents.y() + (contents.height() - height + 1) / 2;
    return {contents.x() + kMargin, top, contents.width() - 2 * kMargin, height};
}

// Enough characters to fill the line however narrow they are, so that a layout never takes
// more than a screen's width of the text.
qsizetype LineEdit::visibleCount() const { return std::max(lineRect().width(), 0) + 16; }

// Prepares one unwrapped line for measuring and painting alike, so that clicks, cursor and text
// agree. Indices in the layout count from the given start, not from the beginning of the field.
void LineEdit::layOut(QTextLayout& layout, qsizetype from, qsizetype count) const
{
    QString shown = field_.text().mid(from, count);
    // As QLineEdit shows them: control characters and breaks as spaces.
    for (QChar& c : shown)
        if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter)
            c = u' ';
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    // Without this, spaces at the end would add no width and the cursor would stand still while
    // they are typed.
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    // The composition is put in only if the cursor lies in this section, both ends included.
    // Callers learn from preeditLength() whether it was.
    const qsizetype cursor = field_.cursor();
    if (!preedit_.isEmpty() && cursor >= from && cursor <= from + count)
        layout.setPreeditArea(int(cursor - from), preedit_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    line.setPosition({0, 0});
}

namespace {

int preeditLength(const QTextLayout& layout) { return int(layout.preeditAreaText().size()); }

qreal cursorX(const QTextLayout& layout, qsizetype at)
{
    return layout.lineAt(0).cursorToX(int(at));
}

} // namespace

int LineEdit::xOf(qsizetype at) const
{
    // Any position may be asked for; one outside the text is taken as its nearest end.
    at = std::clamp<qsizetype>(at, 0, field_.size());
    if (at < first_)
        return lineRect().left();
    QTextLayout layout;
    layOut(layout, first_, std::min(at - first_, visibleCount()));
    int offset = int(at - first_);
    // The composition sits at the cursor, so its inner cursor offset is added for that position
    // alone, and only if the layout holds a composition.
    if (at == field_.cursor())
        offset += preeditCursor_ * (preeditLength(layout) > 0);
    return lineRect().left() + int(cursorX(layout, offset));
}

qsizetype LineEdit::positionAt(int x) const
{
    QTextLayout layout;
    const qsizetype count = std::min(field_.size() - first_, visibleCount());
    layOut(layout, first_, count);
    // Rounds to the nearest gap between characters, so a click on the right half of a character
    // lands behind it.
    const int at = layout.lineAt(0).xToCursor(x - lineRect().left());
    return std::clamp<qsizetype>(first_ + at, 0, field_.size());
}

// Whole characters scroll by, so that the cursor stays in sight and no room is left at the right
// end while characters are hidden at the left.
void LineEdit::scrollToCursor()
{
    // The cursor's own width is kept free, or it would be cut off when standing at the right end.
    const qreal room = lineRect().width() - style()->pixelMetric(QStyle::PM_TextCursorWidth);
    const qsizetype span = visibleCount();
    const qsizetype cursor = field_.cursor();
    // The text may have become shorter than the part scrolled away.
    first_ = std::min(first_, field_.size());
    if (cursor < first_)
        first_ = cursor;
    // A far jump is shortened before anything is laid out. With a span of 216, first_ at 0 and the
    // cursor at 5000, first_ becomes 4784.
    if (cursor - first_ > span)
        first_ = cursor - span;
    QTextLayout upToCursor;
    layOut(upToCursor, first_, cursor - first_);
    const qreal x = cursorX(upToCursor, cursor - first_ + preeditLength(upToCursor));
    if (x > room) {
        // Hides just enough whole characters. With 10 pixel characters, room 100 and x 125, 25
        // pixels must go: character 2 starts at 20, which is too little, so 3 are skipped and the
        // cursor ends up at 95.
        const int skip = upToCursor.lineAt(0).xToCursor(x - room, QTextLine::CursorOnCharacter);
        first_ += skip + (cursorX(upToCursor, skip) < x - room ? 1 : 0);
        first_ = std::min(first_, cursor);
    }
    // Nothing is hidden at the left, or so much text remains that it is taken to fill the line;
    // either way there is no gap to close.
    if (first_ == 0 || field_.size() - first_ > span)
        return;
    // Finds the first character from which the rest still fits. With 30 characters of 10 pixels
    // and room 100, that is 20, so a first_ of 25, left over after a deletion, goes back to 20.
    const qsizetype from = std::max<qsizetype>(field_.size() - span, 0);
    QTextLayout toEnd;
    layOut(toEnd, from, field_.size() - from);
    const qreal width = cursorX(toEnd, field_.size() - from + preeditLength(toEnd));
    const int skip = toEnd.lineAt(0).xToCursor(width - room, QTextLine::CursorOnCharacter);
    qsizetype start = from + skip + (cursorX(toEnd, skip) < width - room ? 1 : 0);
    if (width <= room)
        start = from;
    // Only ever moves to the left, so this step cannot hide more text.
    first_ = std::min(first_, start);
}

void LineEdit::restartBlink()
{
    blink_.stop();
    // The cursor is shown at once after each change, so it stays visible during typing and also
    // where no timer runs.
    cursorShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers one on and one off phase, hence half for the timer: 1000 gives 500.
    // Below 2 the half would be 0 and the timer would fire without pause.
    if (hasFocus() && !readOnly_ && flash >= 2 && field_.size() <= kSteadyCursorLength)
        blink_.start(flash / 2, this);
    update();
}

void LineEdit::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blink_.timerId()) {
        cursorShown_ = !cursorShown_;
        update();
    } else if (event->timerId() == tripleClick_.timerId()) {
        // A basic timer repeats, so it is stopped at its first tick; from then on a press no
        // longer counts as a triple click.
        tripleClick_.stop();
    } else {
        QWidget::timerEvent(event);
    }
}

void LineEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A wider field can show characters hidden at the left, and a narrower one may have lost sight
    // of the cursor.
    scrollToCursor();
}

void LineEdit::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // The size hints depend on font and style, so the layout around the field has to ask for
        // them again.
        updateGeometry();
        scrollToCursor();
        update();
        break;
    case QEvent::ActivationChange:
    case QEvent::EnabledChange:
    case QEvent::PaletteChange: update(); break;
    default: break;
    }
    QWidget::changeEvent(event);
}

void LineEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    // Keeps characters cut off at the edges from being painted over the frame.
    painter.setClipRect(contentRect());

    const QRect line = lineRect();
    QTextLayout layout;
    const qsizetype count = std::min(field_.size() - first_, visibleCount());
    layOut(layout, first_, count);
    QList<QTextLayout::FormatRange> selections;
    // The selection is trimmed to the section laid out and then counted from first_. If it is
    // scrolled out of sight, start is not below end and nothing is highlighted.
    const qsizetype start = std::max(field_.selectionStart(), first_);
    const qsizetype end = std::min(field_.selectionEnd(), first_ + count);
    if (field_.hasSelection() && start < end) {
        QTextLayout::FormatRange range;
        range.start = int(start - first_);
        range.length = int(end - start);
        range.format.setBackground(palette().brush(QPalette::Highlight));
        range.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections << range;
    }
    painter.setPen(palette().text().color());
    layout.draw(&painter, line.topLeft(), selections, line);

    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth);
    const qsizetype cursor = field_.cursor();
    // The cursor may stand right behind the last character laid out, so the end is included.
    if (hasFocus() && !readOnly_ && cursorShown_ && cursor >= first_ && cursor <= first_ + count)
        layout.drawCursor(&painter, line.topLeft(),
                          int(cursor - first_) + preeditCursor_ * (preeditLength(layout) > 0),
                          width);
    // The drop marker does not depend on focus or blinking, as the field often lacks the focus
    // while something is dragged over it.
    if (dropAt_ >= first_ && dropAt_ <= first_ + count)
        layout.drawCursor(&painter, line.topLeft(), int(dropAt_ - first_), width);
}

} // namespace pagoro
