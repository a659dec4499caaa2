// SPDX-License-Identifier: GPL-3.0-or-later
// The page check's child process. Pagoro starts it ahead of time; it waits for a page on standard
// input and writes what it found to standard output. It holds no Qt, so that starting it costs
// far less than a check.
#include "TidyCheck.h"

int main() { return pagoro::ServePageCheck(0, 1, pagoro::AfterResult::EndProcess); }
