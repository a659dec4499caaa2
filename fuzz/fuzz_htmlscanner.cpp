// SPDX-License-Identifier: GPL-3.0-or-later
// The HTML scanner on any bytes: tokens in page order inside the page; a scan stopped at any line
// start, or cut anywhere, and taken up again with the state it left reads every byte as one scan
// of the whole page does.
#include "FuzzModel.h"
#include "HtmlBytes.h"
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
    return 0;
}
