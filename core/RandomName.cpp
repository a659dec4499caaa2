// SPDX-License-Identifier: GPL-3.0-or-later
#include "RandomName.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

#include <sys/random.h>

namespace pagoro {

std::string RandomHexDigits(int bits)
{
    // Rounded up to whole bytes: 12 bits take two, and the last half byte goes unused.
    std::vector<std::uint8_t> random(std::size_t(bits + 7) / 8);
    // getrandom may deliver less than asked or be interrupted by a signal, so the loop goes on
    // behind the bytes already there.
    for (std::size_t have = 0; have < random.size();) {
        const ssize_t got = ::getrandom(random.data() + have, random.size() - have, 0);
        if (got > 0)
            have += std::size_t(got);
        else if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    std::string digits;
    // High half first: the byte 0x3c gives "3c".
    for (int digit = 0; digit < (bits + 3) / 4; ++digit)
        digits += "0123456789abcdef"[(random[std::size_t(digit) / 2] >> (digit % 2 ? 0 : 4)) & 15];
    return digits;
}

} // namespace pagoro
