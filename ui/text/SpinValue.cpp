// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpinValue.h"

#include <algorithm>
#include <optional>

namespace pagoro {

namespace {

constexpr std::uint64_t kLargestPositive = 2147483647;
constexpr std::uint64_t kLargestNegativeMagnitude = 2147483648;
constexpr std::uint64_t kLargestHex = 0xFFFFFFFF;

// The digit's value, or 16 for a character that is no hexadecimal digit.
unsigned DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    return 16;
}

// The number the digits spell, if the text is nothing but one or more digits of the base and
// the number does not exceed the limit. Leading zeros may be any number.
std::optional<std::uint64_t> ReadDigits(std::string_view digits, unsigned base, std::uint64_t limit)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t number = 0;
    for (const char c : digits) {
        const unsigned digit = DigitValue(c);
        if (digit >= base)
            return std::nullopt;
        number = number * base + digit; // cannot overflow: number stays below 2^32 here
        if (number > limit)
            return std::nullopt;
    }
    return number;
}

std::optional<std::int32_t> ReadDecimal(std::string_view text)
{
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    const auto magnitude =
        ReadDigits(text, 10, negative ? kLargestNegativeMagnitude : kLargestPositive);
    if (!magnitude)
        return std::nullopt;
    const auto number = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -number : number);
}

std::optional<std::int32_t> ReadHex(std::string_view digits)
{
    const auto bits = ReadDigits(digits, 16, kLargestHex);
    if (!bits)
        return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*bits));
}

} // namespace

std::int32_t ReadSpinValue(std::string_view text, std::int32_t minValue)
{
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    const auto value = text.starts_with('$') ? ReadHex(text.substr(1)) : ReadDecimal(text);
    return value.value_or(minValue);
}

std::int32_t StepSpinValue(std::int32_t value, int direction)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                     static_cast<std::uint32_t>(direction));
}

} // namespace pagoro
