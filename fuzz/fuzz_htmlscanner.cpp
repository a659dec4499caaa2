// SPDX-License-Identifier: GPL-3.0-or-later
// The HTML scanner on any bytes: tokens in page order inside the page; a scan stopped at any line
// start, or cut anywhere, and taken up again with the state it left reads every byte as one scan
// of the whole page does. Pages without what only the parser's tree building decides (SVG and
// MathML content, noscript read with scripting off by Gumbo, frameset and select, where start
// tags are dropped unread, control characters) are read as Windows-1252 by Gumbo as well, to the
// same tokens.
#include "FuzzModel.h"
#include "HtmlBytes.h"
#include "HtmlGumbo.h"
#include "HtmlScanner.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace pagoro;

// Every span inside the page and after the one before it.
class InOrder : public HtmlVisitor {
public:
    explicit InOrder(std::size_t size) : size_(size) {}

    void Text(Span span, TextKind) override { check(span); }
    void Reference(Span span, char32_t c) override
    {
        check(span);
        FUZZ_CHECK(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) && c != 0);
    }
    void TagName(Span span, bool) override { check(span); }
    void AttributeName(Span span) override { check(span); }
    void AttributeValue(Span span, char, bool) override { check(span); }
    void TagEnd(Span span, bool) override { check(span); }
    void Comment(Span span, bool) override { check(span); }
    void Doctype(Span span, bool) override { check(span); }
    void Undecided(Span) override { FUZZ_CHECK(false); }

private:
    void check(Span span)
    {
        FUZZ_CHECK(span.begin >= last_ && span.begin <= span.end && span.end <= size_);
        last_ = span.end;
    }

    std::size_t size_;
    std::size_t last_ = 0;
};

// Blanks in a tag are the tag's whether or not a scan started inside it.
std::string comparable(std::string classes)
{
    std::replace(classes.begin(), classes.end(), ' ', '<');
    return classes;
}

// The page scanned up to `cut`, then on from where that scan left off.
std::string scannedInTwo(std::string_view page, std::size_t cut)
{
    std::string classes(page.size(), ' ');
    testing::ByteClasses first(page, classes);
    const ScanResult result = ScanHtml(page.substr(0, cut), first, 0, {}, TextEnd::Cut);
    FUZZ_CHECK(result.at <= cut);
    // The undecided bytes are read again.
    std::fill(classes.begin() + long(result.at), classes.end(), ' ');
    FUZZ_CHECK(ScanState::Unpack(result.state.Pack()) == result.state);
    testing::ByteClasses second(page, classes);
    ScanHtml(page, second, result.at, result.state);
    return comparable(classes);
}

std::string scannedByLines(std::string_view page)
{
    std::string classes(page.size(), ' ');
    const std::vector<std::size_t> starts = testing::LineStarts(page);
    ScanState state;
    for (std::size_t line = 0; line < starts.size(); ++line) {
        const bool last = line + 1 == starts.size();
        const std::size_t end = last ? page.size() : starts[line + 1];
        testing::ByteClasses visitor(page, classes);
        const ScanResult result = ScanHtml(page.substr(0, end), visitor, starts[line], state,
                                           last ? TextEnd::Page : TextEnd::Cut);
        FUZZ_CHECK(result.at == end);
        state = ScanState::Unpack(result.state.Pack());
    }
    return comparable(classes);
}

// Tokens read alike by the tokenizer whatever the tree around them.
bool tokenizerDecides(std::string_view page)
{
    // Gumbo replaces control characters, as the program keeps them.
    const auto control = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && !IsHtmlSpace(c)) || byte == 0x7F || byte == 0x81 || byte == 0x8D ||
               byte == 0x8F || byte == 0x90 || byte == 0x9D;
    };
    // It also loses a CR at the page's end.
    if (page.size() > 4096 || std::any_of(page.begin(), page.end(), control) ||
        page.ends_with('\r'))
        return false;
    // Its numbers in references wrap round past 32 bits.
    for (std::size_t at = page.find("&#"); at != std::string_view::npos;
         at = page.find("&#", at + 1)) {
        std::size_t digits = at + 2;
        while (digits < page.size() && IsAsciiAlphanumeric(page[digits]))
            ++digits;
        if (digits - at > 10)
            return false;
    }
    // It knows all of HTML's named references, the scanner HTML 4's.
    for (std::size_t at = page.find('&'); at != std::string_view::npos;
         at = page.find('&', at + 1)) {
        std::size_t end = at + 1;
        while (end < page.size() && IsAsciiAlphanumeric(page[end]))
            ++end;
        if (end > at + 1 && end < page.size() && page[end] == ';' &&
            MatchReference(page, at, false).length != end + 1 - at)
            return false;
    }
    std::string lower(page);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    for (const char* name : {"<svg", "<math", "<noscript", "<frameset", "<select", "<template"})
        if (lower.find(name) != std::string::npos)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    InOrder order(size);
    ScanHtml(page, order);
    const std::string whole = testing::ClassesOf(page);
    const std::string expected = comparable(whole);
    FUZZ_CHECK(scannedByLines(page) == expected);
    // Cuts at a few places the bytes choose, and right after each "<" and "&" among the first.
    std::size_t seed = size;
    for (const char c : page.substr(0, 64))
        seed = seed * 31 + static_cast<unsigned char>(c);
    for (int i = 0; i < 8 && size > 0;
         ++i, seed = seed * 6364136223846793005u + 1442695040888963407u)
        FUZZ_CHECK(scannedInTwo(page, (seed >> 33) % (size + 1)) == expected);
    for (std::size_t at = 0; at < std::min<std::size_t>(size, 256); ++at)
        if (page[at] == '<' || page[at] == '&' || page[at] == '-')
            FUZZ_CHECK(scannedInTwo(page, at + 1) == expected);
    for (std::size_t at = 0; at < size; ++at) {
        if (page[at] == '&') {
            FUZZ_CHECK(MatchReference(page, at, false).length <= size - at);
            FUZZ_CHECK(MatchReference(page, at, true).length <= size - at);
        }
        FUZZ_CHECK(MarkupExtent(page.substr(at, 200)) <= std::min<std::size_t>(size - at, 200));
    }
    if (tokenizerDecides(page)) {
        testing::GumboComparison gumbo(std::string(page), Encoding::Windows1252, false);
        const std::vector<std::string> differences = gumbo.Differences();
        for (const std::string& difference : differences)
            std::fprintf(stderr, "%s\n", difference.c_str());
        FUZZ_CHECK(differences.empty());
    }
    return 0;
}
