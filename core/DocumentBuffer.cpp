// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocumentBuffer.h"

#include "AppError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace pagoro {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

// Every append counts the whole text, so this runs at memory speed: a lone CR at i, or a lone LF
// at i + 1, is exactly a pair of neighbours where "byte i is CR" and "byte i + 1 is LF" differ.
// The loop has no branches, so the compiler turns it into vector instructions; the inner sum is
// kept in 32 bits over short stretches, which vectorises better than a 64-bit one.
std::size_t countLoneBreaks(const std::string& text)
{
    const std::size_t size = text.size();
    if (size == 0)
        return 0;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t lone = std::size_t(bytes[0] == LF) + std::size_t(bytes[size - 1] == CR);
    constexpr std::size_t stretch = 4096;
    for (std::size_t start = 0; start + 1 < size; start += stretch) {
        const std::size_t stop = std::min(size - 1, start + stretch);
        std::uint32_t inStretch = 0;
        for (std::size_t i = start; i < stop; ++i)
            inStretch += (bytes[i] == CR) != (bytes[i + 1] == LF);
        lone += inStretch;
    }
    return lone;
}

} // namespace

std::string NormaliseLineBreaks(std::string text)
{
    const std::size_t lone = countLoneBreaks(text);
    if (lone == 0)
        return text;

    std::string result;
    result.reserve(text.size() + lone);
    std::size_t run = 0; // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != CR && c != LF)
            continue;
        result.append(text, run, i - run).append("\r\n");
        if (c == CR && i + 1 < text.size() && text[i + 1] == LF)
            ++i;
        run = i + 1;
    }
    result.append(text, run);
    return result;
}

DocumentBuffer::DocumentBuffer(TextEditor& editor, Kind kind) : editor_(editor), kind_(kind)
{
    if (kind_ == Kind::Page)
        editor_.readEncodingFrom(encoding_);
}

void DocumentBuffer::Open(std::string text)
{
    if (kind_ == Kind::Text) {
        SetText(std::move(text));
        return;
    }
    // The user's last edits are read in the encoding they were typed in.
    const std::string& current = editor_.text();
    const PageEncoding before = encoding_;
    // The editor keeps nothing after a NUL.
    encoding_.Open(std::string_view(text).substr(0, text.find('\0')));
    text = NormaliseLineBreaks(std::move(text));
    // The same bytes in another encoding are other characters for the editor.
    if (encoding_.Get() == before.Get() && text == current)
        return;
    if (!editor_.replaceText(std::move(text))) {
        encoding_ = before;
        throw BufferFull();
    }
}

void DocumentBuffer::SetText(std::string text)
{
    text = NormaliseLineBreaks(std::move(text));
    if (text == editor_.text())
        return;
    if (!editor_.replaceText(std::move(text)))
        throw BufferFull();
    followDeclaration();
}

void DocumentBuffer::Clear()
{
    editor_.clear();
    encoding_.Reset();
}

void DocumentBuffer::AppendLine(std::string_view piece)
{
    if (!appendAs(NormaliseLineBreaks(withPiece(piece, "\r"))))
        throw BufferFull();
}

void DocumentBuffer::AppendInline(std::string_view piece)
{
    if (!appendAs(NormaliseLineBreaks(withPiece(piece))))
        throw BufferFull();
}

void DocumentBuffer::AppendRaw(std::string_view piece)
{
    if (piece.empty())
        return;
    appendAs(withPiece(piece));
}

// The editor keeps what the two texts share and takes the rest as the appended piece: that is
// the piece itself, unless normalising changed a line break of the user's text before it.
bool DocumentBuffer::appendAs(const std::string& text)
{
    const std::string& current = editor_.text();
    if (text == current)
        return true;
    const auto shared = std::mismatch(current.begin(), current.end(), text.begin(), text.end());
    const auto keep = std::size_t(shared.second - text.begin());
    if (!editor_.appendText(keep, std::string_view(text).substr(keep)))
        return false;
    followDeclaration();
    return true;
}

// The editor keeps what it shows and converts it by the new encoding from then on.
void DocumentBuffer::followDeclaration()
{
    if (kind_ == Kind::Page)
        encoding_.Follow(editor_.text());
}

std::string DocumentBuffer::withPiece(std::string_view piece, std::string_view tail) const
{
    const std::string& current = editor_.text();
    std::string text;
    text.reserve(current.size() + piece.size() + tail.size());
    text.append(current);
    if (encoding_.Get() == Encoding::Utf8)
        AppendWindows1252AsUtf8(text, piece);
    else
        text.append(piece);
    text.append(tail);
    return text;
}

} // namespace pagoro
