// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

// Documents are bytes of the Windows-1252 code page; Qt's widgets hold Unicode. The mapping is
// lossless for all 256 byte values: the five bytes the code page leaves undefined map to the C1
// control characters of the same number. A character the code page lacks becomes "?".
namespace pagoro::codepage {

QChar toChar(unsigned char byte);
char toByte(char16_t character);

// Bytes to text for an editor: CR LF, and a lone CR or LF, become one "\n".
QString decode(std::string_view bytes);

// Text to bytes: a line or paragraph break ("\n", U+2028, U+2029) becomes CR LF; a character
// outside the code page, also one outside the Basic Multilingual Plane, becomes one "?".
std::string encode(QStringView text);

// Bytes to UTF-8, appended to `out`; every byte keeps its place, line breaks included.
void appendUtf8(std::string& out, std::string_view bytes);
std::string toUtf8(std::string_view bytes);
std::size_t utf8Size(std::string_view bytes);

// UTF-8 back to bytes, line breaks as they are; a character outside the code page, a malformed
// sequence and a character outside the Basic Multilingual Plane each become one "?".
std::string fromUtf8(std::string_view utf8);

} // namespace pagoro::codepage
