// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <algorithm>
#include <utility>

#include <vector>

// The text of a single-line field with its cursor, selection and undo history. The text is held
// once: an undo step keeps only what its edit took out of the text, and what it put in moves into
// the step when it is undone. An edit is one step (typed characters in a row join into one),
// so a paste of a megabyte is undone and redone whole, at the cost of the megabyte alone.
namespace pagoro {

class FieldText {
public:
    const QString& text() const { return text_; }
    qsizetype size() const { return text_.size(); }
    qsizetype cursor() const { return cursor_; }
    qsizetype anchor() const { return anchor_; }
    bool hasSelection() const { return cursor_ != anchor_; }
    qsizetype selectionStart() const { return std::min(cursor_, anchor_); }
    qsizetype selectionEnd() const { return std::max(cursor_, anchor_); }
    QString selectedText() const;
    // Counts the changes to the text, so that a widget can tell whether an action changed it.
    std::size_t revision() const { return revision_; }

    // A new text with the cursor at its end and nothing to undo.
    void setText(QString text);

    // Moves the cursor; with `select`, the anchor stays where it was. Ends a run of typing.
    void moveTo(qsizetype at, bool select);
    void select(qsizetype anchor, qsizetype cursor);

    enum class Step { Own, Typing };
    // Puts `text` in place of the selection, the cursor after it. Typed text joins the typing
    // just before it into one step.
    void insert(QString text, Step step = Step::Own);
    // Deletes the selection, or else the characters between the cursor and `to`.
    void erase(qsizetype to);

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    void undo();
    void redo();

    // Where Ctrl+Left and Ctrl+Right go: to the start of the word before, or the next word.
    qsizetype wordBefore(qsizetype at) const;
    qsizetype wordAfter(qsizetype at) const;
    // The word or the run of spaces around a position, as a double click selects it.
    std::pair<qsizetype, qsizetype> wordAround(qsizetype at) const;

private:
    // Swapping [at, at + length) with `other` applies the step, and swapping back takes it back.
    struct Change {
        qsizetype at = 0;
        qsizetype length = 0;
        QString other;
        qsizetype cursorBefore = 0;
        qsizetype anchorBefore = 0;
        bool typing = false;
    };

    void swap(Change& change);
    void push(Change change);

    QString text_;
    qsizetype cursor_ = 0;
    qsizetype anchor_ = 0;
    std::vector<Change> steps_;
    std::size_t done_ = 0;
    bool typingOpen_ = false;
    std::size_t revision_ = 0;
};

} // namespace pagoro
