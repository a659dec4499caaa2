// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldText.h"

#include <algorithm>
#include <utility>

namespace pagoro {

namespace {

// Holds a field's text with its cursor, selection anchor and undo history. insert() and erase()
// record each edit as a Change; undo() and redo() move done_ through steps_, where the steps
// before it are applied and those from it on are undone. Typing extends the last step until a
// cursor move, another kind of edit, an undo or a redo closes it.
enum class Kind { Space, Mark, Word };

Kind kindOf(QChar c)
{
    if (c.isSpace())
        return Kind::Space;
    return c.isLetterOrNumber() || c == u'_' ? Kind::Word : Kind::Mark;
}

} // namespace

QString FieldText::selectedText() const
{
    return text_.mid(selectionStart(), selectionEnd() - selectionStart());
}

void FieldText::setText(QString text)
{
    text_ = std::move(text);
    ++revision_;
    cursor_ = anchor_ = text_.size();
    // The old steps hold positions in the old text, so they cannot outlive it.
    steps_.clear();
    done_ = 0;
    typingOpen_ = false;
}

void FieldText::moveTo(qsizetype at, bool select)
{
    cursor_ = std::clamp<qsizetype>(at, 0, text_.size());
    if (!select)
        anchor_ = cursor_;
    typingOpen_ = false;
}

void FieldText::select(qsizetype anchor, qsizetype cursor)
{
    anchor_ = std::clamp<qsizetype>(anchor, 0, text_.size());
    moveTo(cursor, true);
}

void FieldText::insert(QString text, Step step)
{
    if (text.isEmpty() && !hasSelection())
        return;
    const qsizetype at = selectionStart();
    const qsizetype length = selectionEnd() - at;
    // Read now, because the text may be moved from below.
    const qsizetype added = text.size();
    const bool typing = step == Step::Typing;
    // Typing "a" at 3 records length 1; "b" at 4 meets its end, 3 + 1, so the step grows to length
    // 2 and one undo removes both.
    if (typing && typingOpen_ && length == 0 && done_ == steps_.size() && done_ > 0 &&
        steps_.back().typing && steps_.back().at + steps_.back().length == at) {
        text_.insert(at, text);
        steps_.back().length += added;
    } else {
        // Saves the replaced text and both cursor ends before anything changes, for undo() to
        // restore.
        Change change{at, added, text_.mid(at, length), cursor_, anchor_, typing};
        if (text_.isEmpty())
            text_ = std::move(text);
        else
            text_.replace(at, length, text);
        push(std::move(change));
    }
    cursor_ = anchor_ = at + added;
    typingOpen_ = typing;
    ++revision_;
}

void FieldText::erase(qsizetype to)
{
    // With a selection the argument is ignored and the selection goes; otherwise the text between
    // cursor and target, on either side.
    const qsizetype end = hasSelection() ? anchor_ : std::clamp<qsizetype>(to, 0, text_.size());
    const qsizetype at = std::min(cursor_, end);
    const qsizetype length = std::max(cursor_, end) - at;
    if (length == 0)
        return;
    push({at, 0, text_.mid(at, length), cursor_, anchor_, false});
    text_.remove(at, length);
    ++revision_;
    cursor_ = anchor_ = at;
    typingOpen_ = false;
}

void FieldText::undo()
{
    if (!canUndo())
        return;
    Change& change = steps_[--done_];
    swap(change);
    cursor_ = change.cursorBefore;
    anchor_ = change.anchorBefore;
    typingOpen_ = false;
}

void FieldText::redo()
{
    if (!canRedo())
        return;
    Change& change = steps_[done_++];
    swap(change);
    cursor_ = anchor_ = change.at + change.length;
    typingOpen_ = false;
}

// Its own inverse. Where "XY" replaced "b", the step holds length 2 and "b"; undoing puts "b" back
// and leaves length 1 and "XY", ready for redo().
void FieldText::swap(Change& change)
{
    QString taken = text_.mid(change.at, change.length);
    text_.replace(change.at, change.length, change.other);
    change.length = change.other.size();
    change.other = std::move(taken);
    ++revision_;
    // What an undone paste left behind is not kept twice.
    if (text_.capacity() > 2 * text_.size() + 4096)
        text_.squeeze();
}

void FieldText::push(Change change)
{
    // A new edit drops the undone steps, whose positions no longer fit the text.
    steps_.resize(done_);
    steps_.push_back(std::move(change));
    done_ = steps_.size();
}

// Skips the rest of the current run, then the spaces behind it: in "foo  bar", 0 leads to 5.
qsizetype FieldText::wordAfter(qsizetype at) const
{
    const qsizetype n = text_.size();
    if (at < n && kindOf(text_[at]) != Kind::Space) {
        const Kind kind = kindOf(text_[at]);
        while (at < n && kindOf(text_[at]) == kind)
            ++at;
    }
    while (at < n && kindOf(text_[at]) == Kind::Space)
        ++at;
    return at;
}

// Takes the spaces first, then one run, so it stops at a run's start: in "foo  bar", 5 leads to 0.
qsizetype FieldText::wordBefore(qsizetype at) const
{
    while (at > 0 && kindOf(text_[at - 1]) == Kind::Space)
        --at;
    if (at > 0) {
        const Kind kind = kindOf(text_[at - 1]);
        while (at > 0 && kindOf(text_[at - 1]) == kind)
            --at;
    }
    return at;
}

std::pair<qsizetype, qsizetype> FieldText::wordAround(qsizetype at) const
{
    const qsizetype n = text_.size();
    if (n == 0)
        return {0, 0};
    // A position at the end of the text counts as its last character, so the range is never empty
    // here.
    at = std::clamp<qsizetype>(at, 0, n - 1);
    const Kind kind = kindOf(text_[at]);
    qsizetype from = at;
    qsizetype to = at;
    while (from > 0 && kindOf(text_[from - 1]) == kind)
        --from;
    while (to < n && kindOf(text_[to]) == kind)
        ++to;
    return {from, to};
}

} // namespace pagoro
