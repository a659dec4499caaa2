// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Encoding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "Seite prüfen": what in a page makes a browser build a different page than its author meant,
// found by HTML Tidy and told in German. Tidy only parses; its cleaned output is never made.
namespace pagoro {

// Tidy's name of the encoding: "win1252" or "utf8".
const char* TidyEncodingName(Encoding encoding);

struct PageFinding {
    unsigned code = 0; // Tidy's message code
    int line = 1;      // from 1; CR, LF and CR LF each end a line
    int column = 1;    // from 1, in characters of the page's encoding, a tab as one
    std::string text;  // German, UTF-8, without the place

    bool operator==(const PageFinding&) const = default;
};

struct PageCheckResult {
    std::vector<PageFinding> findings; // the first kMaxShownFindings by place, in page order
    std::size_t total = 0;             // all findings, shown or not

    bool operator==(const PageCheckResult&) const = default;
};

inline constexpr std::size_t kMaxShownFindings = 1000;

// Runs Tidy over the page's bytes. Only the diagnostics with a German text are kept; what the
// program's own buttons write on purpose is never among them.
PageCheckResult CheckPage(std::string_view page, Encoding encoding);

// The German text for a Tidy message and its arguments, or nothing when it is not shown.
std::optional<std::string> FindingText(unsigned code, const std::vector<std::string>& arguments);

// The Tidy message codes that can be shown.
const std::vector<unsigned>& ShownCodes();

// The window's lines: "Zeile N, Spalte M: Text" and the note on findings left out.
std::string FindingLine(const PageFinding& finding);
std::string MoreFindingsLine(std::size_t more);

// The check runs in a small child process without windows (Tidy cannot be stopped and may crash
// on hostile pages). It is started ahead and waits: PageCheckRequest and then the page's bytes
// come on its standard input, the encoded result goes to its standard output.
std::string PageCheckRequest(Encoding encoding);
// The child's whole work: reads the request and the page from `in` to its end, writes the result
// to `out`. Returns the process's exit status; nothing is written unless the request is one.
// The child process passes EndProcess: it ends as soon as the result is written, and Tidy's
// document is not freed piece by piece (a tenth of a large page's check).
enum class AfterResult { Return, EndProcess };
int ServePageCheck(int in, int out, AfterResult after = AfterResult::Return);

std::string EncodeCheckResult(const PageCheckResult& result);
// Nothing unless the text is one complete result.
std::optional<PageCheckResult> DecodeCheckResult(std::string_view text);

} // namespace pagoro
