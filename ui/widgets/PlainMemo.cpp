// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlainMemo.h"

#include "AdmittedInput.h"
#include "CodePage.h"
#include "DocumentBuffer.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace pagoro {

namespace {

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
            markEdited();
    });
}

std::string PlainMemo::readBytes() const { return codepage::encode(document()->toRawText()); }

std::string PlainMemo::held(std::string text) const { return NormaliseLineBreaks(std::move(text)); }

// The widget holds no lone line break: the text so far and the piece are normalised together,
// and the tail starts where they differ from the text held.
void PlainMemo::fitTail(std::string_view current, std::size_t& from, std::string& tail) const
{
    std::string appended = NormaliseLineBreaks(std::string(current.substr(0, from)) + tail);
    const auto shared =
        std::mismatch(current.begin(), current.end(), appended.begin(), appended.end());
    from = std::size_t(shared.second - appended.begin());
    tail = appended.substr(from);
}

void PlainMemo::loadBytes(std::string_view text)
{
    ChangingText changing(changingText_);
    setPlainText(codepage::decode(text));
}

void PlainMemo::replaceTail(std::string_view current, std::size_t from, std::string_view tail)
{
    ChangingText changing(changingText_);
    QTextCursor cursor(document());
    // Both texts decode alike up to the tail.
    cursor.setPosition(int(codepage::decode(current.substr(0, from)).size()));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // An edit block of its own: Qt would merge the piece with the typing before it, or with the
    // piece before, into one undo step.
    cursor.beginEditBlock();
    cursor.insertText(codepage::decode(tail));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void PlainMemo::clearWidget()
{
    ChangingText changing(changingText_);
    QPlainTextEdit::clear();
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

} // namespace pagoro
