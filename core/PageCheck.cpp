// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageCheck.h"

#include <charconv>

// What the program and the check's child say to each other, and the lines of the check's window.
// The check itself, with Tidy, is in TidyCheck.cpp: the program holds no Tidy.
namespace pagoro {

namespace {

// Holds both directions of a line-based text exchange and the German lines shown for findings.
// PageCheckRequest makes a one-line request; EncodeCheckResult answers with a head line, giving
// the total and the number of findings sent, and then one line for each finding. DecodeCheckResult
// reads that answer back and yields a complete result or none, so a change of format must be made
// in both functions.
constexpr std::string_view kRequest = "pagoro-pruefe-seite";
constexpr std::string_view kResultHead = "pagoro-seite-pruefen";

// Takes a number and the delimiter right after it off the front of text: "12 7" with a space as
// end gives 12 and leaves "7". On failure text stays as it was, but number may already be set.
template <class Number> bool readNumber(std::string_view& text, Number& number, char end)
{
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The test for the end of text must come before *rest, which would otherwise read past the
    // view.
    if (error != std::errc() || rest == text.data() + text.size() || *rest != end)
        return false;
    text.remove_prefix(std::size_t(rest - text.data()) + 1);
    return true;
}

} // namespace

const char* TidyEncodingName(Encoding encoding)
{
    return encoding == Encoding::Utf8 ? "utf8" : "win1252";
}

std::string FindingLine(const PageFinding& finding)
{
    return "Zeile " + std::to_string(finding.line) + ", Spalte " + std::to_string(finding.column) +
           ": " + finding.text;
}

std::string MoreFindingsLine(std::size_t more)
{
    return more == 1 ? "… und 1 weiterer Fehler."
                     : "… und " + std::to_string(more) + " weitere Fehler.";
}

std::string PageCheckRequest(Encoding encoding)
{
    return std::string(kRequest) + " " + TidyEncodingName(encoding) + "\n";
}

std::string EncodeCheckResult(const PageCheckResult& result)
{
    std::string text = std::string(kResultHead) + " " + std::to_string(result.total) + " " +
                       std::to_string(result.findings.size()) + "\n";
    // The text goes last because it may hold spaces; it must hold no newline, which ends the
    // record.
    for (const PageFinding& finding : result.findings)
        text += std::to_string(finding.code) + " " + std::to_string(finding.line) + " " +
                std::to_string(finding.column) + " " + finding.text + "\n";
    return text;
}

std::optional<PageCheckResult> DecodeCheckResult(std::string_view text)
{
    // The size test keeps the index of the following byte in range.
    if (!text.starts_with(kResultHead) || text.size() == kResultHead.size() ||
        text[kResultHead.size()] != ' ')
        return std::nullopt;
    text.remove_prefix(kResultHead.size() + 1);
    PageCheckResult result;
    std::size_t count = 0;
    // The total may exceed the count, as not every finding need be sent; a count of 7 with a total
    // of 3 is refused. The upper limit also bounds the loop.
    if (!readNumber(text, result.total, ' ') || !readNumber(text, count, '\n') ||
        count > kMaxShownFindings || count > result.total)
        return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        PageFinding finding;
        if (!readNumber(text, finding.code, ' ') || !readNumber(text, finding.line, ' ') ||
            !readNumber(text, finding.column, ' '))
            return std::nullopt;
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos || finding.line < 1 || finding.column < 1)
            return std::nullopt;
        // Taken before the prefix is removed, since end counts from the current start of text.
        finding.text = text.substr(0, end);
        text.remove_prefix(end + 1);
        result.findings.push_back(std::move(finding));
    }
    // Bytes left after the announced findings make the whole answer invalid.
    if (!text.empty())
        return std::nullopt;
    return result;
}

} // namespace pagoro
