// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

// Documents are bytes of the Windows-1252 code page; Qt's widgets hold Unicode. The mapping is
// lossless for all 256 byte values: the five bytes the code page leaves undefined map to the C1
// control characters of the same number. Text that arrives in an editor or field is first made
// to fit the code page (admit), so what the user sees is what is saved.
namespace pagoro::codepage {

QChar toChar(unsigned char byte);
char toByte(char16_t character);

// Bytes to text for an editor: CR LF, and a lone CR or LF, become one "\n".
QString decode(std::string_view bytes);

// Text to bytes: a line or paragraph break ("\n", U+2028, U+2029) becomes CR LF; a character
// outside the code page, also one outside the Basic Multilingual Plane, becomes one "?". Text
// that went through admit() has no such character.
std::string encode(QStringView text);

enum class Lines { Many, One };

// What an editor (Lines::Many) or a single-line field (Lines::One) takes of text that arrives by
// typing, pasting, dropping or an input method. A character the code page lacks becomes its
// decimal HTML character reference, which a browser shows as that character ("→" is
// "&#8594;", a surrogate pair is one character); a lone surrogate, which is no character,
// becomes that of U+FFFD. U+0000 is dropped: the text would end there. For a single line, each
// CR LF, lone CR, lone LF, U+2028 or U+2029 becomes one space, so that no two words run together.
// An editor keeps its breaks for its own line-end rule.
QString admit(QStringView text, Lines lines);

// Bytes to UTF-8, appended to `out`; every byte keeps its place, line breaks included.
void appendUtf8(std::string& out, std::string_view bytes);
std::string toUtf8(std::string_view bytes);
std::size_t utf8Size(std::string_view bytes);

// UTF-8 back to bytes, line breaks as they are; a character outside the code page, a malformed
// sequence and a character outside the Basic Multilingual Plane each become one "?".
std::string fromUtf8(std::string_view utf8);

} // namespace pagoro::codepage
