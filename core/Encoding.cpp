// SPDX-License-Identifier: GPL-3.0-or-later
#include "Encoding.h"

#include "Ascii.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace pagoro {

namespace {

// The characters of bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Browsers look for a declaration in the first 1024 bytes.
constexpr std::size_t kDeclarationWindow = 1024;

// Expects lower case, which declaredCharset provides. Any other character, such as a quote, a
// semicolon or a space, ends the label.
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
        // Moved past this "charset" before anything is checked, so each continue below resumes the
        // search behind it and the loop must end. An occurrence without "=", as in name="charset",
        // is passed over this way.
        at = i;
        while (i < tag.size() && IsHtmlSpace(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() && IsHtmlSpace(tag[i]))
            ++i;
        // The opening quote is optional, which covers both charset="utf-8" and content="text/html;
        // charset=utf-8"; the closing quote needs no step, as it is no label character.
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

// The charset the first declaring meta element within the first `window` bytes names, lower
// case; nothing without one.
std::optional<std::string> declaredCharset(std::string_view page,
                                           std::size_t window = kDeclarationWindow)
{
    page = page.substr(0, window);
    for (std::size_t at = 0; (at = page.find('<', at)) != std::string_view::npos;) {
        // A comment is skipped whole, so a meta element inside it declares nothing; one that is
        // not closed within the window ends the search.
        if (page.compare(at, 4, "<!--") == 0) {
            const std::size_t end = page.find("-->", at + 4);
            if (end == std::string_view::npos)
                break;
            at = end + 3;
        } else if (StartsWithNoCase(page.substr(at), "<meta") &&
                   (at + 5 == page.size() || IsHtmlSpace(page[at + 5]) || page[at + 5] == '/')) {
            // Without a ">" inside the window the tag is taken as far as the window reaches, so a
            // declaration cut off behind its label still counts.
            const std::size_t end = std::min(page.find('>', at), page.size());
            std::string tag(page.substr(at, end - at));
            std::transform(tag.begin(), tag.end(), tag.begin(), AsciiLower);
            std::string value = charsetIn(tag);
            if (!value.empty())
                return value;
            // A meta element that names no charset does not end the search; it goes on behind that
            // element.
            at = end;
        } else {
            ++at;
        }
    }
    return std::nullopt;
}

// Labels are compared exactly, so they must come in lower case. Nothing means a UTF-16 label,
// which is not the same as Other: DetectEncoding then settles on Windows-1252, and Follow keeps
// the encoding it has.
std::optional<Encoding> encodingOfLabel(std::string_view label)
{
    // A declaration of UTF-16 is read as one of UTF-8 by browsers, and left as it is here.
    for (const std::string_view utf16 :
         {"utf-16", "utf-16le", "utf-16be", "unicodefffe", "csunicode", "iso-10646-ucs-2", "ucs-2",
          "unicode", "unicodefeff"})
        if (label == utf16)
            return std::nullopt;
    for (const std::string_view utf8 : {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8",
                                        "unicode20utf8", "x-unicode20utf8"})
        if (label == utf8)
            return Encoding::Utf8;
    // Latin-1 and ASCII labels count as Windows-1252, as in browsers.
    for (const std::string_view windows :
         {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591",
          "iso_8859-1:1987", "latin1", "l1", "cp819", "ibm819", "iso-ir-100", "csisolatin1",
          "us-ascii", "ascii", "ansi_x3.4-1968"})
        if (label == windows)
            return Encoding::Windows1252;
    return Encoding::Other;
}

bool startsWithByteOrderMark(std::string_view page) { return page.substr(0, 3) == "\xEF\xBB\xBF"; }

// Valid UTF-8 (no overlong forms, surrogates or code points beyond U+10FFFF) with at least one
// character beyond ASCII.
bool isUtf8BeyondAscii(std::string_view page)
{
    // Read as unsigned bytes: where char is signed, bytes from 0x80 up would be negative and fail
    // the range checks.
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
        // Only the second byte's range depends on the lead. After 0xE0 it starts at 0xA0, because
        // E0 80 80 would be an overlong form; after 0xED it ends at 0x9F, because ED A0 80 would
        // be the surrogate U+D800. 0xF0 and 0xF4 bound the four-byte forms to U+10000 through
        // U+10FFFF.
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
        // The length is tested first, which keeps in[1] and the bytes after it inside the page. A
        // character cut off at the end makes the whole page no UTF-8.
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

// Nothing stands for two cases: no declaration in the window, or one of UTF-16. Follow treats both
// alike.
std::optional<Encoding> DeclaredEncoding(std::string_view page)
{
    const std::optional<std::string> charset = declaredCharset(page);
    if (!charset)
        return std::nullopt;
    return encodingOfLabel(*charset);
}

// The order decides: the mark beats a declaration, and a declaration beats what the bytes look
// like. Only a page with neither is judged by its bytes, and one in pure ASCII then counts as
// Windows-1252.
Encoding DetectEncoding(std::string_view page)
{
    if (startsWithByteOrderMark(page))
        return Encoding::Utf8;
    if (const std::optional<std::string> charset = declaredCharset(page))
        return encodingOfLabel(*charset).value_or(Encoding::Windows1252);
    return isUtf8BeyondAscii(page) ? Encoding::Utf8 : Encoding::Windows1252;
}

char16_t Windows1252Character(unsigned char byte)
{
    // The table covers 0x80 to 0x9F, so 0x80 gives entry 0, U+20AC. Bytes the code page leaves
    // undefined, such as 0x81, keep their own number, so every byte has a character.
    return (byte >= 0x80 && byte < 0xA0) ? kHighControls[std::size_t(byte - 0x80)] : char16_t(byte);
}

// The lead byte carries the top bits and each further byte six more: U+20AC becomes E2 82 AC. The
// value is not checked, so a lone surrogate is written in three bytes like its neighbours;
// Utf16AsUtf8 relies on that.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendWindows1252AsUtf8(std::string& out, std::string_view bytes)
{
    // Each byte's UTF-8, looked up: the editor converts whole pages through here.
    struct Utf8 {
        // Three bytes are enough, as every character of the code page lies below U+10000.
        char bytes[3];
        unsigned char size;
    };
    static const std::array<Utf8, 256> kTable = [] {
        std::array<Utf8, 256> table{};
        for (int byte = 0; byte < 256; ++byte) {
            const char16_t c = Windows1252Character(static_cast<unsigned char>(byte));
            std::string utf8;
            AppendUtf8(utf8, c);
            Utf8& u = table[std::size_t(byte)];
            std::copy(utf8.begin(), utf8.end(), u.bytes);
            u.size = static_cast<unsigned char>(utf8.size());
        }
        return table;
    }();
    const std::size_t start = out.size();
    // Room for the longest case, three bytes for each input byte; the last resize cuts off what
    // was not used.
    out.resize(start + 3 * bytes.size());
    char* o = out.data() + start;
    for (const char byte : bytes) {
        const Utf8& u = kTable[static_cast<unsigned char>(byte)];
        // All three bytes are copied whatever the size, which saves a branch. Only u.size of them
        // count: the next character overwrites the rest. The bytes 'a' and 0x80 advance by 1 and
        // 3, leaving 4 of the 6 reserved.
        o[0] = u.bytes[0];
        o[1] = u.bytes[1];
        o[2] = u.bytes[2];
        o += u.size;
    }
    out.resize(std::size_t(o - out.data()));
}

std::string_view Utf16Mark(FileForm form)
{
    return form == FileForm::Utf16BigEndian ? "\xFE\xFF" : "\xFF\xFE";
}

FileForm FileFormOf(std::string_view bytes)
{
    // A UTF-16 file has an even number of bytes. Checking it here lets Utf16AsUtf8 divide by two
    // without losing a byte.
    if (bytes.size() % 2 != 0)
        return FileForm::AsHeld;
    if (bytes.starts_with("\xFF\xFE"))
        return FileForm::Utf16LittleEndian;
    if (bytes.starts_with("\xFE\xFF"))
        return FileForm::Utf16BigEndian;
    return FileForm::AsHeld;
}

namespace {

void appendUtf16Unit(std::string& out, char16_t unit, FileForm form)
{
    const char high = char(unit >> 8), low = char(unit & 0xFF);
    if (form == FileForm::Utf16BigEndian) {
        out += high;
        out += low;
    } else {
        out += low;
        out += high;
    }
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

} // namespace

// The byte order mark is converted like any other character and stays in the result as EF BB BF;
// saving looks for it there before writing a mark of its own.
std::string Utf16AsUtf8(std::string_view bytes, FileForm form)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    const auto unitAt = [&](std::size_t i) -> char16_t {
        const unsigned char first = in[2 * i], second = in[2 * i + 1];
        return form == FileForm::Utf16BigEndian ? char16_t(first << 8 | second)
                                                : char16_t(second << 8 | first);
    };
    std::string out;
    // A unit of two bytes becomes at most three, and a surrogate pair of four bytes stays at four,
    // so this is enough for the whole text.
    out.reserve(bytes.size() * 3 / 2);
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t unit = unitAt(i);
        if (isHighSurrogate(unit) && i + 1 < units && isLowSurrogate(unitAt(i + 1))) {
            // Each half holds ten bits of the code point less 0x10000: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = U+1F600. The extra step below skips the second half.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else {
            // A surrogate without its partner is kept as a three-byte form, which
            // AppendUtf8AsUtf16 turns back into the same unit, so saving does not alter it.
            AppendUtf8(out, unit);
        }
    }
    return out;
}

// Converts from the front of utf8 and moves the view past what was used. With more set, an
// unfinished character at the end stays in the view for the caller to put before the next slice;
// without it everything is consumed.
void AppendUtf8AsUtf16(std::string& out, std::string_view& utf8, FileForm form, bool more)
{
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    // No input byte yields more than one unit of two bytes; four-byte characters yield two units.
    out.reserve(out.size() + 2 * size);
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            appendUtf16Unit(out, lead, form);
            ++i;
            continue;
        }
        // Zero marks a continuation byte with no lead before it; it matches no branch below and
        // becomes U+FFFD.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        std::size_t have = 1;
        while (have < length && i + have < size && (in[i + have] & 0xC0) == 0x80)
            ++have;
        // Waits only if the sequence is intact up to the end of the slice: E2 82 stays until AC
        // arrives. One already broken by another byte cannot be completed and is replaced at once.
        if (more && length != 0 && have < length && i + have == size)
            break;
        char32_t c = 0;
        bool valid = false;
        if (length == 2 && have == 2) {
            c = char32_t((lead & 0x1F) << 6 | (in[i + 1] & 0x3F));
            valid = c >= 0x80;
        } else if (length == 3 && have == 3) {
            c = char32_t((lead & 0x0F) << 12 | (in[i + 1] & 0x3F) << 6 | (in[i + 2] & 0x3F));
            // The lower bound rejects overlong forms. Surrogates pass, so that unpaired ones from
            // a UTF-16 file survive a save.
            valid = c >= 0x800;
        } else if (length == 4 && have == 4) {
            c = char32_t((lead & 0x07) << 18 | (in[i + 1] & 0x3F) << 12 | (in[i + 2] & 0x3F) << 6 |
                         (in[i + 3] & 0x3F));
            valid = c >= 0x10000 && c <= 0x10FFFF;
        }
        if (!valid) {
            c = 0xFFFD;
            // Only one byte is given up, and reading resumes at the next: E2 82 41 becomes U+FFFD,
            // U+FFFD and "A", so the intact letter is not lost.
            have = 1;
        }
        if (c >= 0x10000) {
            // The reverse of the sum in Utf16AsUtf8: U+1F600 less 0x10000 is 0xF600, whose upper
            // ten bits give D83D and lower ten DE00.
            appendUtf16Unit(out, char16_t(0xD800 + ((c - 0x10000) >> 10)), form);
            appendUtf16Unit(out, char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)), form);
        } else {
            appendUtf16Unit(out, char16_t(c), form);
        }
        i += have;
    }
    utf8.remove_prefix(i);
}

void AppendWindows1252AsAscii(std::string& out, std::string_view bytes)
{
    for (const char byte : bytes) {
        const char16_t c = Windows1252Character(static_cast<unsigned char>(byte));
        if (c < 0x80) {
            out += byte;
        } else {
            out += "&#";
            // The reference names the Unicode character, not the byte: 0x80 becomes &#8364;.
            out += std::to_string(unsigned(c));
            out += ';';
        }
    }
}

void PageEncoding::Open(std::string_view page, FileForm form)
{
    form_ = form;
    if (form_ != FileForm::AsHeld) {
        // Such a page is held as UTF-8 whatever it declares, and Follow leaves it so; there is no
        // declaration to remember.
        current_ = Encoding::Utf8;
        declared_.reset();
        return;
    }
    current_ = DetectEncoding(page);
    // A declaration further on is remembered: should an edit before it bring it into the first
    // 1024 bytes, it has not changed.
    if (const std::optional<std::string> charset = declaredCharset(page, page.size()))
        declared_ = encodingOfLabel(*charset);
    else
        declared_.reset();
}

// Returns true only when the encoding changed. A declaration counts only if it differs from the
// remembered one, so editing elsewhere never switches a page whose encoding and declaration
// disagree.
bool PageEncoding::Follow(std::string_view page)
{
    if (form_ != FileForm::AsHeld)
        return false;
    const std::optional<Encoding> declared = DeclaredEncoding(page);
    // A declaration pushed out of the first 1024 bytes is still the page's, and the same when it
    // comes back.
    if (!declared)
        return false;
    // With a byte order mark, the mark decides, as in browsers.
    const bool changed =
        declared != declared_ && *declared != current_ && !startsWithByteOrderMark(page);
    // Remembered even where the mark overrules it; deleting the mark later is then no new
    // declaration and leaves the encoding alone.
    declared_ = declared;
    if (changed)
        current_ = *declared;
    return changed;
}

} // namespace pagoro
