// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace pagoro {

// How many pages the recovery folder keeps from programs that have ended: its kept files that no
// running program names in its lock and that tidying at start leaves. 0 without a folder.
std::size_t KeptPagesOfEndedPrograms(const std::string& folder, std::time_t now);

} // namespace pagoro
