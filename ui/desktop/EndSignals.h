// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pagoro {

// SIGTERM, SIGHUP and SIGINT end the program as its close box does: the event loop ends with
// status 0 and everything that runs at its end runs.
void EndOnTerminationSignals();

} // namespace pagoro
