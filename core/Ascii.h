// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <string_view>

// The ASCII classes HTML's syntax is written in; bytes beyond ASCII belong to none of them, in
// Windows-1252 and UTF-8 alike.
namespace pagoro {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool IsAsciiAlphanumeric(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

// HTML's white space: space, tab, line feed, form feed and carriage return.
constexpr bool IsHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Whether `text` is `lower` (in lower case) but for the case of its letters.
inline bool EqualsNoCase(std::string_view text, std::string_view lower)
{
    return text.size() == lower.size() &&
           std::equal(lower.begin(), lower.end(), text.begin(),
                      [](char wanted, char c) { return AsciiLower(c) == wanted; });
}

inline bool StartsWithNoCase(std::string_view text, std::string_view lower)
{
    return text.size() >= lower.size() && EqualsNoCase(text.substr(0, lower.size()), lower);
}

} // namespace pagoro
