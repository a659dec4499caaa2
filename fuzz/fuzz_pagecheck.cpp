// SPDX-License-Identifier: GPL-3.0-or-later
// The page check on any bytes: a bounded list of findings in page order, each at a place inside
// the page, with a German text on one line, that the child process's format carries unchanged.
#include "FuzzModel.h"
#include "TidyCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Tidy recurses once per open element and runs out of stack on deep nesting; the program runs
// it in a child process for that. Kept short here, a page still nests a few hundred deep.
constexpr std::size_t kMaxPage = 2048;

bool IsUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// The length of each line in bytes: CR LF, a lone CR and a lone LF each end a line.
std::vector<std::size_t> LineLengths(const std::string& page)
{
    std::vector<std::size_t> lengths(1, 0);
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\r' || page[i] == '\n') {
            if (page[i] == '\r' && i + 1 < page.size() && page[i + 1] == '\n')
                ++i;
            lengths.push_back(0);
        } else {
            ++lengths.back();
        }
    }
    return lengths;
}

} // namespace

// The first byte picks the encoding, the rest is the page.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto encoding = data[0] & 1 ? pagoro::Encoding::Utf8 : pagoro::Encoding::Windows1252;
    const std::string page(reinterpret_cast<const char*>(data) + 1, std::min(size - 1, kMaxPage));

    const pagoro::PageCheckResult result = pagoro::CheckPage(page, encoding);
    FUZZ_CHECK(result.findings.size() <= pagoro::kMaxShownFindings);
    FUZZ_CHECK(result.total >= result.findings.size());
    FUZZ_CHECK(result.findings.size() == std::min(result.total, pagoro::kMaxShownFindings));
    const std::vector<std::size_t> lines = LineLengths(page);
    for (std::size_t i = 0; i < result.findings.size(); ++i) {
        const pagoro::PageFinding& finding = result.findings[i];
        FUZZ_CHECK(finding.line >= 1 && finding.column >= 1);
        FUZZ_CHECK(std::size_t(finding.line) <= lines.size());
        // A character is at least one byte.
        FUZZ_CHECK(std::size_t(finding.column) <= lines[finding.line - 1] + 1);
        FUZZ_CHECK(!finding.text.empty() && IsUtf8(finding.text));
        FUZZ_CHECK(finding.text.find('\n') == std::string::npos);
        if (i > 0) {
            const pagoro::PageFinding& before = result.findings[i - 1];
            FUZZ_CHECK(before.line < finding.line ||
                       (before.line == finding.line && before.column <= finding.column));
        }
    }
    const std::string encoded = pagoro::EncodeCheckResult(result);
    FUZZ_CHECK(pagoro::DecodeCheckResult(encoded) == result);
    FUZZ_CHECK(!pagoro::DecodeCheckResult(encoded.substr(0, encoded.size() - 1)));
    return 0;
}
