// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Encoding.h"

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

// Fields, composers and pages are bytes of the Windows-1252 code page, unless a page is UTF-8;
// Qt's widgets hold Unicode. The mapping is lossless for all 256 byte values: the five bytes the
// code page leaves undefined map to the C1 control characters of the same number. Text that
// arrives in an editor or field is first made to fit its encoding (admit), so what the user sees
// is what is saved. No conversion here ever writes "?" for a character: what the code page lacks
// becomes its character reference.
namespace pagoro::codepage {

QChar toChar(unsigned char byte);
char toByte(char16_t character);

// Bytes to text for an editor: CR LF, and a lone CR or LF, become one "\n".
QString decode(std::string_view bytes);

// Text to bytes: a line or paragraph break ("\n", U+2028, U+2029, U+0085) becomes CR LF; a
// character outside the code page becomes its character reference, as admit() makes it.
std::string encode(QStringView text);

enum class Lines { Many, One };

// What an editor (Lines::Many) or a single-line field (Lines::One) takes of text that arrives by
// typing, pasting, dropping or an input method. A character the code page lacks becomes its
// decimal HTML character reference, which a browser shows as that character ("→" is
// "&#8594;", a surrogate pair is one character); a lone surrogate, which is no character,
// becomes that of U+FFFD. A UTF-8 page takes every character as it is, a lone surrogate as
// U+FFFD; a page of another encoding takes ASCII only, and references for the rest. U+0000 is
// dropped: the text would end there. For a single line, each CR LF, lone CR, lone LF, U+2028,
// U+2029 or U+0085 becomes one space, so that no two words run together. An editor keeps CR and LF
// for its own line-end rule and takes U+2028, U+2029 and U+0085 as the line breaks they stand for,
// one LF each.
QString admit(QStringView text, Lines lines, Encoding encoding = Encoding::Windows1252);
// The same, handing back `text` itself, not a copy, where it already fits: a long paste is then
// held once.
QString admit(const QString& text, Lines lines, Encoding encoding = Encoding::Windows1252);

// Bytes to UTF-8 (AppendWindows1252AsUtf8 appends them); every byte keeps its place, line breaks
// included.
std::string toUtf8(std::string_view bytes);
std::size_t utf8Size(std::string_view bytes);

// UTF-8 back to bytes, line breaks as they are; a character outside the code page becomes its
// character reference, and each byte of a malformed sequence stays that byte.
std::string fromUtf8(std::string_view utf8);

} // namespace pagoro::codepage
