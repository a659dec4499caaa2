// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace pagoro {

// The number a spin edit's text stands for. After leading spaces (only code 32) the text holds
// either an optional + or - and decimal digits within the 32-bit range, or $ and hexadecimal
// digits up to FFFFFFFF, read as the signed 32-bit number with the same bits. Nothing may follow
// the digits. Any other text reads as minValue.
std::int32_t ReadSpinValue(std::string_view text, std::int32_t minValue = 0);

// One step up (direction 1) or down (-1), wrapping around at the ends of the 32-bit range.
std::int32_t StepSpinValue(std::int32_t value, int direction);

} // namespace pagoro
