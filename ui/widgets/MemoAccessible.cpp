// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemoAccessible.h"

#include "Memo.h"

#include <QAccessibleWidget>
#include <QMetaObject>

#include <algorithm>
#include <cstdlib>

namespace pagoro {

namespace {

using Sci = QsciScintillaBase;

// Takes a half-open range of byte positions, not character offsets. Scintilla's pointer holds only
// until the text next changes, so it is converted at once and never kept. A byte that is no valid
// UTF-8 comes out as a replacement character.
QString textBetween(const Sci& editor, long from, long to)
{
    if (to <= from)
        return {};
    // Read in place: a whole page is converted without a copy of its bytes first.
    const auto* utf8 = reinterpret_cast<const char*>(
        editor.SendScintilla(Sci::SCI_GETRANGEPOINTER, from, to - from));
    return QString::fromUtf8(utf8, qsizetype(to - from));
}

// Qt counts in UTF-16 units, Scintilla in UTF-8 bytes, so what crosses this class goes through
// offset() or position(). In "aü€b" the b is at byte 6 (1 + 2 + 3) but at offset 3.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MemoAccessible(Memo* memo)
        : QAccessibleWidget(memo, QAccessible::EditableText), offsets_(memo->Offsets())
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast comes before the conversion to void*: the text interface is a second base with
        // its own address, and a bare "this" would point at the wrong one.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        // One selection at most is reported, as index 0; for another index or an empty selection
        // both ends stay 0.
        if (index != 0 || send(Sci::SCI_GETSELECTIONEMPTY))
            return;
        *start = offset(send(Sci::SCI_GETSELECTIONSTART));
        *end = offset(send(Sci::SCI_GETSELECTIONEND));
    }

    int selectionCount() const override { return send(Sci::SCI_GETSELECTIONEMPTY) ? 0 : 1; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }

    void removeSelection(int index) override
    {
        // The selection collapses onto the caret, so the caret itself does not move.
        if (index == 0)
            send(Sci::SCI_SETEMPTYSELECTION, send(Sci::SCI_GETCURRENTPOS));
    }

    void setSelection(int index, int start, int end) override
    {
        // The start becomes the anchor and the end the caret, so a start greater than the end
        // selects backwards.
        if (index == 0)
            send(Sci::SCI_SETSEL, position(start), position(end));
    }

    int cursorPosition() const override { return offset(send(Sci::SCI_GETCURRENTPOS)); }
    void setCursorPosition(int at) override { send(Sci::SCI_GOTOPOS, position(at)); }

    // Declaring text(int, int) here would hide the inherited overload of the same name, so it is
    // passed on explicitly.
    QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }

    QString text(int start, int end) const override
    {
        return textBetween(editor(), position(start), position(end));
    }

    // Lines from Scintilla's own line index; other boundaries as Qt finds them.
    QString textAtOffset(int at, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(at, boundary, start, end);
        const long line = send(Sci::SCI_LINEFROMPOSITION, position(at));
        const long from = send(Sci::SCI_POSITIONFROMLINE, line);
        const long to = send(Sci::SCI_POSITIONFROMLINE, line + 1);
        // A negative answer means there is no such next line, and the text's end stands in. The
        // range includes the line's end characters: in "ab\r\ncd", offset 1 gives 0 to 4.
        const long stop = to < 0 ? send(Sci::SCI_GETLENGTH) : to;
        *start = offset(from);
        *end = offset(stop);
        return textBetween(editor(), from, stop);
    }

    int characterCount() const override { return offset(send(Sci::SCI_GETLENGTH)); }

    QRect characterRect(int at) const override
    {
        const long pos = position(at);
        const int x = int(send(Sci::SCI_POINTXFROMPOSITION, 0, pos));
        const int y = int(send(Sci::SCI_POINTYFROMPOSITION, 0, pos));
        const long next = send(Sci::SCI_POSITIONAFTER, pos);
        // After the last character of a line the next position is on the line below, further left,
        // and at the end of the text it is the same position. The difference is then negative or
        // 0, and 1 is used instead.
        const int width = std::max(1, int(send(Sci::SCI_POINTXFROMPOSITION, 0, next)) - x);
        const int height = int(send(Sci::SCI_TEXTHEIGHT, send(Sci::SCI_LINEFROMPOSITION, pos)));
        const QPoint topLeft = editor().viewport()->mapToGlobal(QPoint(x, y));
        return {topLeft, QSize(width, height)};
    }

    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = editor().viewport()->mapFromGlobal(point);
        const long pos = send(Sci::SCI_POSITIONFROMPOINTCLOSE, local.x(), local.y());
        // Scintilla answers -1 when no character is close to the point. That is passed on as it
        // is, since it is not a position to convert.
        return pos < 0 ? -1 : offset(pos);
    }

    void scrollToSubstring(int start, int end) override
    {
        // Scintilla takes the secondary end first and the primary second: if the range does not
        // fit in the view, its start is what stays visible.
        send(Sci::SCI_SCROLLRANGE, position(end), position(start));
    }

    QString attributes(int at, int* start, int* end) const override
    {
        *start = *end = at;
        return {};
    }

private:
    const Sci& editor() const { return *static_cast<const Sci*>(widget()); }
    long send(unsigned int message, unsigned long w = 0, long l = 0) const
    {
        return editor().SendScintilla(message, w, l);
    }
    int offset(long pos) const { return offsets_.Offset(pos); }
    long position(int at) const { return offsets_.Position(at); }

    // Owned by the Memo and shared with its announcer, so a lookup from either side moves the one
    // remembered place that both start from.
    MemoOffsets& offsets_;
};

QAccessibleInterface* memoInterface(const QString& className, QObject* object)
{
    // Returning null for other classes leaves them to Qt's other factories. An interface made here
    // is handed over to Qt, which deletes it.
    if (className == QLatin1String(Memo::staticMetaObject.className()))
        if (auto* memo = qobject_cast<Memo*>(object))
            return new MemoAccessible(memo);
    return nullptr;
}

} // namespace

void InstallMemoAccessibility() { QAccessible::installFactory(memoInterface); }

long MemoOffsets::send(unsigned int message, unsigned long w, long l) const
{
    return editor_.SendScintilla(message, w, l);
}

// Needs from <= to, as the difference is added to an unsigned total; callers order the two. A
// character outside the Basic Multilingual Plane counts as two units.
long MemoOffsets::count(long from, long to)
{
    walked_ += std::size_t(to - from);
    return send(Sci::SCI_COUNTCODEUNITS, from, to);
}

long MemoOffsets::step(long from, long units)
{
    const long to = send(Sci::SCI_POSITIONRELATIVECODEUNITS, from, units);
    walked_ += std::size_t(std::abs(to - from));
    return to;
}

// Scintilla keeps the index only while someone asked for it: the cost falls on the editors that
// an assistive tool reads.
void MemoOffsets::needLineIndex() const
{
    // Scintilla counts allocations of the index. Allocating only when it is absent lets the single
    // release in BeginReplacing really drop it.
    if (!(send(Sci::SCI_GETLINECHARACTERINDEX) & Sci::SC_LINECHARACTERINDEX_UTF16))
        send(Sci::SCI_ALLOCATELINECHARACTERINDEX, Sci::SC_LINECHARACTERINDEX_UTF16);
}

// Counts from the nearer of the line's start and the remembered place, which keeps neighbouring
// lookups cheap on very long lines. With a line starting at byte 1000 and byte 5000 remembered,
// position 5010 costs 10 bytes instead of 4010. A known_ of -1 fails the first test, as no line
// starts before 0.
int MemoOffsets::Offset(long position)
{
    const long line = send(Sci::SCI_LINEFROMPOSITION, position);
    const long lineStart = send(Sci::SCI_POSITIONFROMLINE, line);
    long offset = 0;
    if (known_ >= lineStart && std::abs(position - known_) < position - lineStart &&
        send(Sci::SCI_LINEFROMPOSITION, known_) == line) {
        offset = position >= known_ ? knownOffset_ + count(known_, position)
                                    : knownOffset_ - count(position, known_);
    } else {
        needLineIndex();
        offset =
            send(Sci::SCI_INDEXPOSITIONFROMLINE, line, long(Sci::SC_LINECHARACTERINDEX_UTF16)) +
            count(lineStart, position);
    }
    known_ = position;
    knownOffset_ = offset;
    return int(offset);
}

long MemoOffsets::Position(int offset)
{
    needLineIndex();
    const long line =
        send(Sci::SCI_LINEFROMINDEXPOSITION, offset, long(Sci::SC_LINECHARACTERINDEX_UTF16));
    const long lineOffset =
        send(Sci::SCI_INDEXPOSITIONFROMLINE, line, long(Sci::SC_LINECHARACTERINDEX_UTF16));
    const long lineStart = send(Sci::SCI_POSITIONFROMLINE, line);
    long position = 0;
    if (known_ >= lineStart && std::abs(offset - knownOffset_) < offset - lineOffset &&
        send(Sci::SCI_LINEFROMPOSITION, known_) == line)
        position = step(known_, offset - knownOffset_);
    else
        position = step(lineStart, offset - lineOffset);
    // Scintilla answers 0 for a count that runs past either end of the text.
    if (position != 0 || offset == 0) {
        // A failed step must not be remembered. With byte 0 paired with offset 500, a later
        // Position(300) on that line would step 200 units back from the start of the text.
        known_ = position;
        knownOffset_ = offset;
    }
    return position;
}

// The text before the place counted stays as it was, or loses a piece whose count is taken while
// it is still there.
void MemoOffsets::Modifying(long position, int type, long length)
{
    if (known_ < 0 || position >= known_)
        return;
    // With byte 10 remembered as offset 8, deleting a two-byte "ü" at byte 3 leaves byte 8 as
    // offset 7.
    if ((type & Sci::SC_MOD_BEFOREDELETE) && position + length <= known_) {
        knownOffset_ -= count(position, position + length);
        known_ -= length;
        return;
    }
    // An insertion before the remembered place, or a deletion reaching across it, drops it; the
    // next lookup starts from the line's start.
    known_ = -1;
}

void MemoAnnouncer::Modifying(long position, int type, long length)
{
    if (replacing_ || !QAccessible::isActive())
        return;
    // An earlier insertion is in the text by now and this change is not, so its position and
    // length still fit.
    Flush();
    if (type & Sci::SC_MOD_BEFOREINSERT) {
        pendingPosition_ = position;
        pendingLength_ = length;
        // One queued call at a time is enough: it tells whatever is pending when it runs, and does
        // nothing if another Flush() came first. With the editor as context, Qt drops the call if
        // the editor is gone.
        if (!flushQueued_) {
            flushQueued_ = true;
            QMetaObject::invokeMethod(
                &editor_,
                [this] {
                    flushQueued_ = false;
                    Flush();
                },
                Qt::QueuedConnection);
        }
    } else if (type & Sci::SC_MOD_BEFOREDELETE) {
        // A removal is told at once, while its text can still be read; an insertion has to wait
        // until its text is there.
        QAccessibleTextRemoveEvent event(&editor_, offsets_.Offset(position),
                                         textBetween(editor_, position, position + length));
        QAccessible::updateAccessibility(&event);
    }
}

void MemoAnnouncer::Flush()
{
    if (pendingPosition_ < 0)
        return;
    const long from = pendingPosition_;
    // Cleared before the event goes out, so that a call coming back here while it is delivered
    // does not tell it twice.
    pendingPosition_ = -1;
    if (!QAccessible::isActive())
        return;
    const long to =
        std::min(from + pendingLength_, long(editor_.SendScintilla(Sci::SCI_GETLENGTH)));
    QAccessibleTextInsertEvent event(&editor_, offsets_.Offset(from),
                                     textBetween(editor_, from, to));
    QAccessible::updateAccessibility(&event);
}

void MemoAnnouncer::Updated(int updated)
{
    // Typing moves the caret with the text, and Scintilla tells of a change of content only.
    if (replacing_ || !(updated & (Sci::SC_UPDATE_SELECTION | Sci::SC_UPDATE_CONTENT)) ||
        !QAccessible::isActive())
        return;
    // The inserted text is told before the caret that stands in or after it.
    Flush();
    const long caret = editor_.SendScintilla(Sci::SCI_GETCURRENTPOS);
    if (caret == caret_ && !(updated & Sci::SC_UPDATE_SELECTION))
        return;
    caret_ = caret;
    QAccessibleTextCursorEvent caretEvent(&editor_, offsets_.Offset(caret));
    QAccessible::updateAccessibility(&caretEvent);
    const bool selection = !editor_.SendScintilla(Sci::SCI_GETSELECTIONEMPTY);
    // The previous state counts too, so that a selection going away is told once, as an empty
    // range.
    if (selection || hadSelection_) {
        const long start = editor_.SendScintilla(Sci::SCI_GETSELECTIONSTART);
        const long end = editor_.SendScintilla(Sci::SCI_GETSELECTIONEND);
        QAccessibleTextSelectionEvent selectionEvent(&editor_, offsets_.Offset(start),
                                                     offsets_.Offset(end));
        // The event takes the selection's end as the caret by default, which is wrong for one made
        // backwards.
        selectionEvent.setCursorPosition(caretEvent.cursorPosition());
        QAccessible::updateAccessibility(&selectionEvent);
    }
    hadSelection_ = selection;
}

void MemoAnnouncer::BeginReplacing()
{
    // A pending insertion refers to the old text and must go out before that is replaced. From
    // here until EndReplacing(), which has to follow, single changes and caret moves are not
    // announced.
    Flush();
    replacing_ = true;
    offsets_.Forget();
    // Kept up piece by piece, the index would cost a third more than counting the new text once
    // when it is next asked for.
    if (editor_.SendScintilla(Sci::SCI_GETLINECHARACTERINDEX) & Sci::SC_LINECHARACTERINDEX_UTF16)
        editor_.SendScintilla(Sci::SCI_RELEASELINECHARACTERINDEX, Sci::SC_LINECHARACTERINDEX_UTF16);
    if (!QAccessible::isActive())
        return;
    // Announced before it goes, so that its copy is gone before the new text's is made.
    const long length = editor_.SendScintilla(Sci::SCI_GETLENGTH);
    if (length > 0) {
        QAccessibleTextRemoveEvent event(&editor_, 0, textBetween(editor_, 0, length));
        QAccessible::updateAccessibility(&event);
    }
}

void MemoAnnouncer::EndReplacing()
{
    replacing_ = false;
    // The old selection went with the old text; kept, this would make the next update announce its
    // end.
    hadSelection_ = false;
    if (!QAccessible::isActive())
        return;
    const long length = editor_.SendScintilla(Sci::SCI_GETLENGTH);
    if (length > 0) {
        QAccessibleTextInsertEvent event(&editor_, 0, textBetween(editor_, 0, length));
        QAccessible::updateAccessibility(&event);
    }
    // Remembered so that a following update of content alone does not announce the same caret
    // again.
    caret_ = editor_.SendScintilla(Sci::SCI_GETCURRENTPOS);
    QAccessibleTextCursorEvent caret(&editor_, offsets_.Offset(caret_));
    QAccessible::updateAccessibility(&caret);
}

} // namespace pagoro
