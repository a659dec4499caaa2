// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PageCheck.h"

// The page check's part that runs HTML Tidy, in a library of its own: only the check's child
// program and the tests link it, so the program itself loads no Tidy.
namespace pagoro {

// Runs Tidy over the page's bytes. Only the diagnostics with a German text are kept; what the
// program's own buttons write on purpose is never among them.
PageCheckResult CheckPage(std::string_view page, Encoding encoding);

// The German text for a Tidy message and its arguments, or nothing when it is not shown.
std::optional<std::string> FindingText(unsigned code, const std::vector<std::string>& arguments);

// The Tidy message codes that can be shown.
const std::vector<unsigned>& ShownCodes();

// The child's whole work: reads the request and the page from `in` to its end, writes the result
// to `out`. Returns the process's exit status; nothing is written unless the request is one.
// The child process passes EndProcess: it ends as soon as the result is written, and Tidy's
// document is not freed piece by piece (a tenth of a large page's check).
enum class AfterResult { Return, EndProcess };
int ServePageCheck(int in, int out, AfterResult after = AfterResult::Return);

} // namespace pagoro
