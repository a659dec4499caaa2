// SPDX-License-Identifier: GPL-3.0-or-later
#include "Encoding.h"

#include "Ascii.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace pagoro {

namespace {

// The characters of bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Browsers look for a declaration in the first 1024 bytes.
constexpr std::size_t kDeclarationWindow = 1024;

bool isLabelCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
           c == ':';
}

// The value after "charset" and "=" inside one meta tag, lower case; empty for none.
std::string charsetIn(std::string_view tag)
{
    for (std::size_t at = 0; (at = tag.find("charset", at)) != std::string_view::npos;) {
        std::size_t i = at + 7;
        at = i;
        while (i < tag.size() && IsHtmlSpace(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() && IsHtmlSpace(tag[i]))
            ++i;
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\''))
            ++i;
        std::string value;
        while (i < tag.size() && isLabelCharacter(tag[i]))
            value += tag[i++];
        if (!value.empty())
            return value;
    }
    return {};
}

// The charset the first declaring meta element names, lower case; nothing without one.
std::optional<std::string> declaredCharset(std::string_view page)
{
    std::string window(page.substr(0, kDeclarationWindow));
    std::transform(window.begin(), window.end(), window.begin(), AsciiLower);
    for (std::size_t at = 0; at < window.size();) {
        if (window.compare(at, 4, "<!--") == 0) {
            const std::size_t end = window.find("-->", at + 4);
            if (end == std::string::npos)
                break;
            at = end + 3;
        } else if (window.compare(at, 5, "<meta") == 0 &&
                   (at + 5 == window.size() || IsHtmlSpace(window[at + 5]) ||
                    window[at + 5] == '/')) {
            const std::size_t end = std::min(window.find('>', at), window.size());
            std::string value = charsetIn(std::string_view(window).substr(at, end - at));
            if (!value.empty())
                return value;
            at = end;
        } else {
            ++at;
        }
    }
    return std::nullopt;
}

std::optional<Encoding> encodingOfLabel(std::string_view label)
{
    for (const std::string_view utf8 : {"utf-8", "utf8", "unicode-1-1-utf-8"})
        if (label == utf8)
            return Encoding::Utf8;
    for (const std::string_view windows :
         {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591",
          "iso_8859-1:1987", "latin1", "l1", "cp819", "ibm819", "iso-ir-100", "csisolatin1",
          "us-ascii", "ascii", "ansi_x3.4-1968"})
        if (label == windows)
            return Encoding::Windows1252;
    return std::nullopt;
}

bool startsWithByteOrderMark(std::string_view page) { return page.substr(0, 3) == "\xEF\xBB\xBF"; }

// Valid UTF-8 (no overlong forms, surrogates or code points beyond U+10FFFF) with at least one
// character beyond ASCII.
bool isUtf8BeyondAscii(std::string_view page)
{
    const auto* in = reinterpret_cast<const unsigned char*>(page.data());
    const auto* const end = in + page.size();
    bool beyondAscii = false;
    while (in < end) {
        const unsigned char lead = *in;
        if (lead < 0x80) {
            ++in;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (std::size_t(end - in) < length || in[1] < low || in[1] > high)
            return false;
        for (std::size_t i = 2; i < length; ++i)
            if ((in[i] & 0xC0) != 0x80)
                return false;
        in += length;
        beyondAscii = true;
    }
    return beyondAscii;
}

} // namespace

std::string_view EncodingName(Encoding encoding)
{
    return encoding == Encoding::Utf8 ? "utf-8" : "windows-1252";
}

std::optional<Encoding> DeclaredEncoding(std::string_view page)
{
    const std::optional<std::string> charset = declaredCharset(page);
    if (!charset)
        return std::nullopt;
    return encodingOfLabel(*charset);
}

Encoding DetectEncoding(std::string_view page)
{
    if (startsWithByteOrderMark(page))
        return Encoding::Utf8;
    if (const std::optional<std::string> charset = declaredCharset(page))
        return encodingOfLabel(*charset) == Encoding::Utf8 ? Encoding::Utf8 : Encoding::Windows1252;
    return isUtf8BeyondAscii(page) ? Encoding::Utf8 : Encoding::Windows1252;
}

char16_t Windows1252Character(unsigned char byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? kHighControls[std::size_t(byte - 0x80)] : char16_t(byte);
}

void AppendWindows1252AsUtf8(std::string& out, std::string_view bytes)
{
    out.reserve(out.size() + 3 * bytes.size());
    for (const char byte : bytes) {
        const char16_t c = Windows1252Character(static_cast<unsigned char>(byte));
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
}

void PageEncoding::Open(std::string_view page)
{
    current_ = DetectEncoding(page);
    declared_ = DeclaredEncoding(page);
}

bool PageEncoding::Follow(std::string_view page)
{
    const std::optional<Encoding> declared = DeclaredEncoding(page);
    const bool changed = declared && declared != declared_ && *declared != current_;
    declared_ = declared;
    if (changed)
        current_ = *declared;
    return changed;
}

} // namespace pagoro
