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

// The window's lines: "Zeile N, Spalte M: Text" and the note on findings left out.
std::string FindingLine(const PageFinding& finding);
std::string MoreFindingsLine(std::size_t more);

// The check runs in a small child process without windows (Tidy cannot be stopped and may crash
// on hostile pages). It is started ahead and waits: PageCheckRequest and then the page's bytes
// come on its standard input, the encoded result goes to its standard output (TidyCheck.h).
std::string PageCheckRequest(Encoding encoding);

std::string EncodeCheckResult(const PageCheckResult& result);
// Nothing unless the text is one complete result.
std::optional<PageCheckResult> DecodeCheckResult(std::string_view text);

} // namespace pagoro
