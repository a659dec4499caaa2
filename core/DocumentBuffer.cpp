#include "DocumentBuffer.h"

#include "AppError.h"

#include <cstddef>
#include <cstring>

namespace pagoro {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

// Line breaks are rare among a page's bytes: memchr finds them much faster than a byte loop.
std::size_t countLoneBreaks(const std::string& text)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    std::size_t lone = 0;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, LF, size_t(end - p))));
         ++p)
        if (p == begin || p[-1] != CR)
            ++lone;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, CR, size_t(end - p))));
         ++p)
        if (p + 1 == end || p[1] != LF)
            ++lone;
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

void DocumentBuffer::SetText(std::string text)
{
    text = NormaliseLineBreaks(std::move(text));
    if (text == editor_.text())
        return;
    if (!editor_.replaceText(std::move(text)))
        throw BufferFull();
}

void DocumentBuffer::AppendLine(std::string_view piece) { SetText(withPiece(piece, "\r")); }

void DocumentBuffer::AppendInline(std::string_view piece) { SetText(withPiece(piece)); }

void DocumentBuffer::AppendRaw(std::string_view piece)
{
    if (piece.empty())
        return;
    editor_.replaceText(withPiece(piece));
}

std::string DocumentBuffer::withPiece(std::string_view piece, std::string_view tail) const
{
    const std::string& current = editor_.text();
    std::string text;
    text.reserve(current.size() + piece.size() + tail.size());
    text.append(current).append(piece).append(tail);
    return text;
}

} // namespace pagoro
