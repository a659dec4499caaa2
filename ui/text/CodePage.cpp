// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodePage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace pagoro::codepage {

namespace {

// Converts between Windows-1252 bytes, UTF-16 and UTF-8 through tables built from
// Windows1252Character(). decode() and encode() translate line breaks as well, admit() fits
// arriving text to an encoding while it stays Unicode, and fromUtf8() leaves breaks alone.
// Characters the code page lacks become decimal references; inCodePage() makes that decision for
// both directions.
struct Tables {
    std::array<char16_t, 256> toChar{};
    std::array<unsigned char, 0x10000> toByte{};
    std::array<std::uint8_t, 256> utf8Size{}; // bytes of each byte's UTF-8

    Tables()
    {
        // Marks characters without a byte. The real question mark gets the same value in the loop,
        // so this table alone cannot tell the two apart.
        toByte.fill('?');
        for (int b = 0; b < 256; ++b) {
            const char16_t c = Windows1252Character(static_cast<unsigned char>(b));
            toChar[size_t(b)] = c;
            toByte[c] = static_cast<unsigned char>(b);
            // Byte 0xE9 is U+00E9 and takes two bytes; 0x80 is U+20AC and takes three.
            utf8Size[size_t(b)] = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
};

// Built on the first call; the language makes the initialisation of a local static thread-safe.
const Tables& builtTables()
{
    static const Tables t;
    return t;
}

// Unicode's line and paragraph separators and the C1 next-line character.
bool isSeparator(char32_t c) { return c == 0x2028 || c == 0x2029 || c == 0x85; }

bool isBreak(char16_t c) { return c == u'\n' || isSeparator(c); }

bool isLineEnd(char16_t c) { return c == u'\r' || isBreak(c); }

// A round trip through both tables. U+2192 has no byte, gets "?" and comes back as U+003F, which
// differs; "?" itself comes back unchanged and counts as present.
bool inCodePage(char16_t c)
{
    const auto& t = builtTables();
    return t.toChar[t.toByte[c]] == c;
}

void appendReference(QString& out, char32_t code)
{
    out += u"&#";
    out += QString::number(code);
    out += u';';
}

void appendReference(std::string& out, char32_t code)
{
    out += "&#";
    out += std::to_string(code);
    out += ';';
}

} // namespace

QChar toChar(unsigned char byte) { return QChar(builtTables().toChar[byte]); }

// Gives "?" for a character without a byte, so put() in fromUtf8() asks inCodePage() first.
char toByte(char16_t character) { return static_cast<char>(builtTables().toByte[character]); }

QString decode(std::string_view bytes)
{
    const auto& table = builtTables().toChar;
    // Each byte yields at most one character, so the input's length is enough room; "a\r\nb" fills
    // three of four places and truncate() drops the rest.
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r' || b == '\n') {
            *out++ = u'\n';
            if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            *out++ = QChar(table[b]);
        }
    }
    text.truncate(out - text.data());
    return text;
}

std::string encode(QStringView text)
{
    const auto& table = builtTables().toByte;
    std::string bytes;
    bytes.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Tested first because "\n" has a byte of its own and would go out as a bare LF. Breaks
        // are expected as single characters, as decode() makes them: "\r\n" here would give CR CR
        // LF.
        if (isBreak(c)) {
            bytes += "\r\n";
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   text[i + 1].isLowSurrogate()) {
            appendReference(bytes, QChar::surrogateToUcs4(c, text[++i].unicode()));
        } else if (inCodePage(c)) {
            bytes += static_cast<char>(table[c]);
        } else {
            // A lone surrogate gives "&#65533;", the number of U+FFFD.
            appendReference(bytes, QChar::isSurrogate(c) ? char32_t(0xFFFD) : char32_t(c));
        }
    }
    return bytes;
}

namespace {

// How many UTF-16 units from text[i] on admit() keeps as they are; 0 where it changes them.
qsizetype keptAt(QStringView text, qsizetype i, Lines lines, Encoding encoding)
{
    const bool utf8 = encoding == Encoding::Utf8;
    const char16_t c = text[i].unicode();
    if (c == 0 || (lines == Lines::One && isLineEnd(c)) || isSeparator(c))
        return 0;
    // Both halves are kept or changed together; the bounds check lets a high surrogate at the very
    // end count as a lone one.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return utf8 ? 2 : 0;
    if (utf8)
        return QChar::isSurrogate(c) ? 0 : 1;
    const bool taken = encoding == Encoding::Other ? c < 0x80 : inCodePage(c);
    return taken || isBreak(c) || c == u'\r' ? 1 : 0;
}

// Appends the admitted form of the text from the given index on. The branches repeat the tests of
// keptAt() in the same order, so a change to one needs the same change in the other.
void admitInto(QString& out, QStringView text, qsizetype from, Lines lines, Encoding encoding)
{
    const bool utf8 = encoding == Encoding::Utf8;
    for (qsizetype i = from; i < text.size(); ++i) {
        const qsizetype kept = keptAt(text, i, lines, encoding);
        if (kept > 0) {
            out.append(text.mid(i, kept));
            // The loop's own step adds the last unit.
            i += kept - 1;
            continue;
        }
        const char16_t c = text[i].unicode();
        if (c == 0) {
            continue;
        } else if (lines == Lines::One && isLineEnd(c)) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += u' ';
        } else if (isSeparator(c)) {
            out += u'\n';
        } else if (utf8) {
            // Only a lone surrogate gets this far on a UTF-8 page.
            out += QChar(QChar::ReplacementCharacter);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   text[i + 1].isLowSurrogate()) {
            appendReference(out, QChar::surrogateToUcs4(c, text[++i].unicode()));
        } else {
            appendReference(out, QChar::isSurrogate(c) ? char32_t(0xFFFD) : char32_t(c));
        }
    }
}

} // namespace

QString admit(QStringView text, Lines lines, Encoding encoding)
{
    QString out;
    out.reserve(text.size());
    admitInto(out, text, 0, lines, encoding);
    return out;
}

QString admit(const QString& text, Lines lines, Encoding encoding)
{
    // Finds the first place that needs changing. For "ab→c" in Windows-1252 that is index 2: "ab"
    // is copied as it is and admitInto() goes on from there, giving "ab&#8594;c".
    qsizetype i = 0;
    for (qsizetype kept = 0; i < text.size(); i += kept)
        if ((kept = keptAt(text, i, lines, encoding)) == 0)
            break;
    // Equality is enough: keptAt() returns 2 only when the second unit exists, so the index cannot
    // pass the end.
    if (i == text.size())
        return text;
    QString out;
    out.reserve(text.size());
    out.append(QStringView(text).left(i));
    admitInto(out, text, i, lines, encoding);
    return out;
}

std::size_t utf8Size(std::string_view bytes)
{
    const auto& table = builtTables().utf8Size;
    std::size_t size = 0;
    for (const char byte : bytes)
        size += table[static_cast<unsigned char>(byte)];
    return size;
}

std::string toUtf8(std::string_view bytes)
{
    std::string out;
    AppendWindows1252AsUtf8(out, bytes);
    return out;
}

// Every character the editor holds comes out as one byte, but for the rare one outside the code
// page, which becomes a reference; a malformed sequence keeps its bytes.
std::string fromUtf8(std::string_view utf8)
{
    // A character with a byte needs no more room than its UTF-8 sequence, so the input's size is
    // enough until a reference is written; put() then grows the string by the reference's full
    // length.
    std::string bytes(utf8.size(), '\0');
    std::size_t out = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = in + utf8.size();
    const auto continuation = [&](std::ptrdiff_t at) {
        return in + at < end && (in[at] & 0xC0) == 0x80;
    };
    const auto put = [&](char32_t c) {
        // The range test must come before the narrowing, or U+10041 would turn into "A".
        if (c < 0x10000 && inCodePage(char16_t(c))) {
            bytes[out++] = toByte(char16_t(c));
            return;
        }
        std::string reference;
        appendReference(reference, c);
        bytes.resize(bytes.size() + reference.size());
        bytes.replace(out, reference.size(), reference);
        out += reference.size();
    };
    while (in < end) {
        const unsigned char lead = *in;
        if (lead < 0x80) {
            // Most of a page is ASCII, the same in both: it goes eight bytes at a time.
            const auto* run = in;
            // Copying into a word avoids unaligned reads; the mask checks the top bit of all eight
            // bytes at once.
            std::uint64_t word = 0;
            while (end - run >= 8 &&
                   (std::memcpy(&word, run, 8), (word & 0x8080808080808080u) == 0))
                run += 8;
            while (run < end && *run < 0x80)
                ++run;
            std::memcpy(bytes.data() + out, in, std::size_t(run - in));
            out += std::size_t(run - in);
            in = run;
        } else if (lead >= 0xC2 && lead < 0xE0 && continuation(1)) {
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9. Leads C0 and C1 are excluded, as they could only
            // begin overlong forms.
            put(char32_t(((lead & 0x1F) << 6) | (in[1] & 0x3F)));
            in += 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && continuation(1) && continuation(2) &&
                   (lead != 0xE0 || in[1] >= 0xA0) && (lead != 0xED || in[1] < 0xA0)) {
            // After E0 a second byte below A0 would be overlong, and after ED one from A0 up would
            // encode a surrogate; both count as malformed.
            put(char32_t(((lead & 0x0F) << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F)));
            in += 3;
        } else if (lead >= 0xF0 && lead < 0xF5 && continuation(1) && continuation(2) &&
                   continuation(3) && (lead != 0xF0 || in[1] >= 0x90) &&
                   (lead != 0xF4 || in[1] < 0x90)) {
            // The limits on the second byte exclude overlong forms after F0 and values above
            // U+10FFFF after F4.
            put(char32_t(((lead & 0x07) << 18) | ((in[1] & 0x3F) << 12) | ((in[2] & 0x3F) << 6) |
                         (in[3] & 0x3F)));
            in += 4;
        } else {
            // Only one byte is consumed, so decoding resumes at the next: E2 82 41 gives E2, 82
            // and "A".
            bytes[out++] = char(lead);
            ++in;
        }
    }
    bytes.resize(out);
    return bytes;
}

} // namespace pagoro::codepage
