// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pagoro {

// Shows the error box: the message and a period, the application's title as caption, the stop
// icon and one OK button, modal to the whole program. Afterwards the window that was active
// before is active again.
void ReportError(const std::string& message);

} // namespace pagoro
