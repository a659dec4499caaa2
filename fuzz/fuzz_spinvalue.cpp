// SPDX-License-Identifier: GPL-3.0-or-later
// The spin edit's reading rule and its stepping against a model built from the rule's wording:
// leading blanks, then a signed decimal number in the 32-bit range or $ and at most eight
// significant hexadecimal digits; anything else reads as the lower limit.
#include "FuzzModel.h"
#include "SpinValue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace {

bool AllOf(const std::string& text, const char* alphabet)
{
    return !text.empty() && text.find_first_not_of(alphabet) == std::string::npos;
}

std::string WithoutLeadingZeros(const std::string& digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

std::optional<std::int32_t> ModelRead(std::string text)
{
    text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size()
                                                                   : text.find_first_not_of(' '));
    if (!text.empty() && text[0] == '$') {
        const std::string digits = text.substr(1);
        if (!AllOf(digits, "0123456789abcdefABCDEF") || WithoutLeadingZeros(digits).size() > 8)
            return std::nullopt;
        return std::int32_t(std::uint32_t(std::stoull(digits, nullptr, 16)));
    }
    std::int64_t sign = 1;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? -1 : 1;
        text.erase(0, 1);
    }
    if (!AllOf(text, "0123456789") || WithoutLeadingZeros(text).size() > 10)
        return std::nullopt;
    const std::int64_t value = sign * std::stoll(text);
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return std::int32_t(value);
}

std::int32_t ModelStep(std::int32_t value, int direction)
{
    std::int64_t next = std::int64_t(value) + direction;
    if (next > INT32_MAX)
        next = INT32_MIN;
    if (next < INT32_MIN)
        next = INT32_MAX;
    return std::int32_t(next);
}

} // namespace

// The first four bytes give the lower limit, the rest is the field's text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::int32_t minValue = 0;
    if (size >= sizeof minValue) {
        std::memcpy(&minValue, data, sizeof minValue);
        data += sizeof minValue;
        size -= sizeof minValue;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::int32_t value = pagoro::ReadSpinValue(text, minValue);
    FUZZ_CHECK(value == ModelRead(text).value_or(minValue));
    FUZZ_CHECK(pagoro::StepSpinValue(value, 1) == ModelStep(value, 1));
    FUZZ_CHECK(pagoro::StepSpinValue(value, -1) == ModelStep(value, -1));
    return 0;
}
