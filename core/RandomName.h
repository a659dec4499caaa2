// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pagoro {

// `bits` random bits from the system's generator (getrandom), a multiple of four, as lower-case hex
// digits, four bits a digit: 16 digits for 64 bits. For names nobody else can guess or come upon by
// chance.
std::string RandomHexDigits(int bits);

} // namespace pagoro
