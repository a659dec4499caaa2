// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HtmlScanner.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// What the HTML scanner makes of each byte of a page, one letter a byte, for tests that hold
// scans against each other: t text, e title or textarea text, r raw text, & reference, n tag name,
// a attribute name, v value (quotes included), c comment, d DOCTYPE, ? undecided, < the rest of a
// tag ("<", "</", blanks, "=", "/", ">"); a byte no token covers stays a blank, as do the
// blanks of a tag before its first token in a scan that starts inside it.
namespace pagoro::testing {

class ByteClasses : public HtmlVisitor {
public:
    ByteClasses(std::string_view page, std::string& classes) : page_(page), classes_(classes) {}

    void Text(Span span, TextKind kind) override
    {
        mark(span, kind == TextKind::Data ? 't' : kind == TextKind::Escapable ? 'e' : 'r');
    }
    void Reference(Span span, char32_t) override { mark(span, '&'); }
    void TagName(Span span, bool endTag) override
    {
        mark({span.begin - (endTag ? 2 : 1), span.begin}, '<');
        mark(span, 'n');
        inTag_ = true;
        tagFrom_ = span.end;
    }
    void AttributeName(Span span) override { tagPart(span, 'a'); }
    void AttributeValue(Span span, char quote, bool closed) override
    {
        if (quote && span.begin > 0 && page_[span.begin - 1] == quote)
            --span.begin;
        tagPart({span.begin, span.end + (quote && closed ? 1 : 0)}, 'v');
    }
    void TagEnd(Span span, bool) override
    {
        tagPart(span, '<');
        inTag_ = false;
    }
    void Comment(Span span, bool) override { mark(span, 'c'); }
    void Doctype(Span span, bool) override { mark(span, 'd'); }
    void Undecided(Span span) override { mark(span, '?'); }

private:
    void mark(Span span, char c)
    {
        std::fill(classes_.begin() + long(span.begin), classes_.begin() + long(span.end), c);
    }
    // The blanks and "=" before a part of a tag belong to the tag.
    void tagPart(Span span, char c)
    {
        if (inTag_)
            mark({std::min(tagFrom_, span.begin), span.begin}, '<');
        mark(span, c);
        tagFrom_ = span.end;
    }

    std::string_view page_;
    std::string& classes_;
    bool inTag_ = false;
    std::size_t tagFrom_ = 0;
};

inline std::string ClassesOf(std::string_view page)
{
    std::string classes(page.size(), ' ');
    ByteClasses visitor(page, classes);
    ScanHtml(page, visitor);
    return classes;
}

// Where the editor's lines start: after LF, CR LF and a lone CR.
inline std::vector<std::size_t> LineStarts(std::string_view page)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < page.size(); ++i)
        if (page[i] == '\n' || (page[i] == '\r' && (i + 1 == page.size() || page[i + 1] != '\n')))
            starts.push_back(i + 1);
    return starts;
}

} // namespace pagoro::testing
