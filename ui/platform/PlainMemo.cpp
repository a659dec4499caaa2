// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlainMemo.h"

#include "AdmittedInput.h"
#include "CodePage.h"
#include "DocumentBuffer.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace pagoro {

namespace {

// Presents a Unicode text widget as code page bytes, encoding the document only when text() is
// asked for after a change. Edits by the user mark the cached bytes stale through contentsChanged.
// Changes made by replaceText() and clear() run under ChangingText, whose flag keeps that handler
// quiet, and these methods then set the cache themselves. Typed, composed and pasted input goes
// through the admitted functions before the base class gets it.
class ChangingText {
public:
    explicit ChangingText(bool& flag) : flag_(flag) { flag_ = true; }
    ~ChangingText() { flag_ = false; }
    ChangingText(const ChangingText&) = delete;
    ChangingText& operator=(const ChangingText&) = delete;

private:
    bool& flag_;
};

} // namespace

PlainMemo::PlainMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!changingText_)
            bytesStale_ = true;
    });
}

const std::string& PlainMemo::text() const
{
    if (bytesStale_) {
        bytes_ = codepage::encode(document()->toRawText());
        bytesStale_ = false;
    }
    return bytes_;
}

bool PlainMemo::replaceText(std::string text)
{
    // The text ends at its first NUL; what follows does not count towards the capacity. A refusal
    // below leaves the document and the cache untouched.
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    if (text.size() > capacity())
        return false;
    text = NormaliseLineBreaks(std::move(text));

    // text() also refreshes stale bytes, so the comparison is with what the document really holds,
    // and the stale flag is down when bytes_ is overwritten below.
    const std::string& current = this->text();
    // With "ab" held, "abc" only appends "c" and keeps the undo history; "ac" goes through
    // setPlainText(), which clears it. The same text again appends nothing.
    const bool extends =
        text.size() >= current.size() && text.compare(0, current.size(), current) == 0;
    if (extends)
        appendTail(std::string_view(text).substr(current.size()));
    else
        replaceAll(text);
    bytes_ = std::move(text);
    return true;
}

void PlainMemo::clear()
{
    ChangingText changing(changingText_);
    QPlainTextEdit::clear();
    bytes_.clear();
    bytesStale_ = false;
}

void PlainMemo::suspendRedraw() { setUpdatesEnabled(false); }

void PlainMemo::resumeRedraw()
{
    setUpdatesEnabled(true);
    viewport()->update();
}

void PlainMemo::keyPressEvent(QKeyEvent* event)
{
    admitted::keyPress(event, codepage::Lines::Many,
                       [this](QKeyEvent* e) { QPlainTextEdit::keyPressEvent(e); });
}

void PlainMemo::inputMethodEvent(QInputMethodEvent* event)
{
    admitted::inputMethod(event, codepage::Lines::Many, Encoding::Windows1252,
                          [this](QInputMethodEvent* e) { QPlainTextEdit::inputMethodEvent(e); });
}

// Pasting, dropping and the middle click all come here.
void PlainMemo::insertFromMimeData(const QMimeData* source)
{
    QPlainTextEdit::insertFromMimeData(admitted::mimeText(*source, codepage::Lines::Many).get());
}

void PlainMemo::appendTail(std::string_view tail)
{
    if (tail.empty())
        return;
    // Must still be alive at endEditBlock(), where the document reports the change.
    ChangingText changing(changingText_);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // An edit block of its own: Qt would merge the piece with the typing before it, or with the
    // piece before, into one undo step.
    cursor.beginEditBlock();
    cursor.insertText(codepage::decode(tail));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void PlainMemo::replaceAll(std::string_view text)
{
    ChangingText changing(changingText_);
    setPlainText(codepage::decode(text));
}

} // namespace pagoro
