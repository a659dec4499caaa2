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
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    if (text.size() > capacity())
        return false;
    bytes_ = NormaliseLineBreaks(std::move(text));
    ChangingText changing(changingText_);
    setPlainText(codepage::decode(bytes_));
    return true;
}

bool PlainMemo::appendText(std::size_t keep, std::string_view piece)
{
    piece = piece.substr(0, piece.find('\0'));
    const std::string& current = text();
    keep = std::min(keep, current.size());
    if (keep + piece.size() > capacity())
        return false;
    std::string appended = NormaliseLineBreaks(current.substr(0, keep) + std::string(piece));
    if (appended == current)
        return true;

    ChangingText changing(changingText_);
    QTextCursor cursor(document());
    // Both texts decode alike up to the first byte they differ in.
    const auto shared =
        std::mismatch(current.begin(), current.end(), appended.begin(), appended.end());
    const auto from = std::size_t(shared.second - appended.begin());
    cursor.setPosition(int(codepage::decode(std::string_view(appended).substr(0, from)).size()));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // An edit block of its own: Qt would merge the piece with the typing before it, or with the
    // piece before, into one undo step.
    cursor.beginEditBlock();
    cursor.insertText(codepage::decode(std::string_view(appended).substr(from)));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    bytes_ = std::move(appended);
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

} // namespace pagoro
