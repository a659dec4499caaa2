// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodePage.h"

#include <array>

namespace pagoro::codepage {

namespace {

// The characters of bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Converts between Windows-1252 bytes and Qt's UTF-16 through two tables that are built together
// on first use and stay constant. Incoming text passes through admit, which spells out what the
// code page lacks; encode then turns it into bytes, and decode makes editor text of bytes.
struct Tables {
    std::array<char16_t, 256> toChar{};
    std::array<unsigned char, 0x10000> toByte{};

    Tables()
    {
        // Characters without a byte keep the question mark. The loop fills both directions at
        // once: byte 0x80 gives U+20AC, and U+20AC gives 0x80.
        toByte.fill('?');
        for (int b = 0; b < 256; ++b) {
            const char16_t c =
                (b >= 0x80 && b < 0xA0) ? kHighControls[size_t(b - 0x80)] : char16_t(b);
            toChar[size_t(b)] = c;
            toByte[c] = static_cast<unsigned char>(b);
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

bool isBreak(char16_t c) { return c == u'\n' || c == 0x2028 || c == 0x2029; }

bool isLineEnd(char16_t c) { return c == u'\r' || isBreak(c); }

bool inCodePage(char16_t c)
{
    const auto& t = tables();
    // The way there and back is needed because '?' also stands for missing characters: U+2192
    // comes back as '?' and fails, while a real '?' passes.
    return t.toChar[t.toByte[c]] == c;
}

void appendReference(QString& out, char32_t code)
{
    out += u"&#";
    out += QString::number(code);
    out += u';';
}

} // namespace

QChar toChar(unsigned char byte) { return QChar(tables().toChar[byte]); }

char toByte(char16_t character) { return static_cast<char>(tables().toByte[character]); }

QString decode(std::string_view bytes)
{
    const auto& table = tables().toChar;
    // Each byte yields at most one character, so this size suffices; every CR LF leaves one place
    // over, which truncate cuts off.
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
    const auto& table = tables().toByte;
    std::string bytes;
    bytes.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isBreak(c)) {
            bytes += "\r\n";
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   text[i + 1].isLowSurrogate()) {
            // Skipping the second half gives the pair one '?' instead of two.
            bytes += '?';
            ++i;
        } else {
            bytes += static_cast<char>(table[c]);
        }
    }
    return bytes;
}

QString admit(QStringView text, Lines lines)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // This test must come first: zero is in the code page and would be kept below.
        if (c == 0) {
            continue;
        } else if (lines == Lines::One && isLineEnd(c)) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += u' ';
        } else if (inCodePage(c) || isBreak(c) || c == u'\r') {
            out += QChar(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   text[i + 1].isLowSurrogate()) {
            // The pair is joined before it is written, so U+1F600 becomes "&#128512;".
            appendReference(out, QChar::surrogateToUcs4(c, text[++i].unicode()));
        } else {
            appendReference(out, QChar::isSurrogate(c) ? char32_t(0xFFFD) : char32_t(c));
        }
    }
    return out;
}

} // namespace pagoro::codepage
