// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Ascii.h"
#include "Encoding.h"
#include "HtmlScanner.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The HTML scanner against Gumbo, an HTML5 parser of its own: the same tags with the same
// attributes and values at the same bytes, the same comments, and the same text with its
// references read. Gumbo reads UTF-8 only: a Windows-1252 page goes through a converted copy whose
// offsets are mapped back. What the parser's tree building drops (repeated tags, stray end tags,
// blanks) is not held against the scanner.
namespace pagoro::testing {

// Bytes beyond printable ASCII as \xNN.
inline std::string escaped(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

// The page as Gumbo reads it, with the page's offset of each byte of the copy.
struct Utf8Copy {
    std::string text;
    std::vector<std::size_t> pageOffset;
};

inline Utf8Copy utf8Copy(std::string_view page, Encoding encoding)
{
    Utf8Copy copy;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (encoding == Encoding::Utf8)
            copy.text += page[i];
        else
            AppendWindows1252AsUtf8(copy.text, page.substr(i, 1));
        copy.pageOffset.resize(copy.text.size(), i);
    }
    copy.pageOffset.push_back(page.size());
    return copy;
}

// Line breaks as the parser hands them on.
inline std::string unifiedBreaks(std::string text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Attribute {
    Span name;
    Span value; // with its quotes
};

struct Tag {
    std::size_t end = 0; // 0: not finished
    Span name;
    std::vector<Attribute> attributes;
};

struct Piece {
    Span span;
    bool reference;
    char32_t character;
};

// Everything the scanner found, by offset.
class Found : public HtmlVisitor {
public:
    std::map<std::size_t, Tag> startTags, endTags;
    std::map<std::size_t, std::size_t> comments;
    std::vector<Piece> text;

    void Text(Span span, TextKind) override { text.push_back({span, false, 0}); }
    void Reference(Span span, char32_t c) override { text.push_back({span, true, c}); }
    void TagName(Span span, bool endTag) override
    {
        std::map<std::size_t, Tag>& tags = endTag ? endTags : startTags;
        tag_ = &tags[span.begin - (endTag ? 2 : 1)];
        tag_->name = span;
    }
    void AttributeName(Span span) override
    {
        tag_->attributes.push_back({span, {span.end, span.end}});
    }
    void AttributeValue(Span span, char quote, bool closed) override
    {
        tag_->attributes.back().value = {span.begin - (quote ? 1 : 0),
                                         span.end + (quote && closed ? 1 : 0)};
    }
    void TagEnd(Span span, bool) override { tag_->end = span.end; }
    void Comment(Span span, bool) override { comments[span.begin] = span.end; }

private:
    Tag* tag_ = nullptr;
};

class GumboComparison {
public:
    // `wellFormed`: every start tag the scanner finds must be in the parser's tree too, as on a
    // page without stray or repeated tags.
    GumboComparison(std::string page, Encoding encoding, bool wellFormed = true)
        : page_(std::move(page)), encoding_(encoding), wellFormed_(wellFormed),
          copy_(utf8Copy(page_, encoding))
    {
        ScanHtml(page_, found_);
        output_ =
            gumbo_parse_with_options(&kGumboDefaultOptions, copy_.text.data(), copy_.text.size());
    }
    ~GumboComparison() { gumbo_destroy_output(&kGumboDefaultOptions, output_); }

    std::vector<std::string> Differences()
    {
        visit(output_->document);
        for (const auto& [start, tag] : found_.startTags)
            if (wellFormed_ && tag.end && !gumboStartTags_.count(start))
                differ("start tag only here", {start, tag.end});
        for (const auto& [start, end] : found_.comments)
            if (!gumboComments_.count(start))
                differ("comment only here", {start, end});
        // Blanks, as bytes or as references, the parser drops in places.
        for (const Piece& piece : found_.text) {
            if (piece.reference && piece.character < 0x80 && IsHtmlSpace(char(piece.character)))
                continue;
            for (std::size_t at = piece.span.begin; at < piece.span.end; ++at)
                if (!IsHtmlSpace(page_[at]) && !inGumboText(at)) {
                    differ("text only here", piece.span);
                    break;
                }
        }
        return differences_;
    }

private:
    std::size_t pageOffset(const char* data) const
    {
        return copy_.pageOffset[std::size_t(data - copy_.text.data())];
    }
    Span pageSpan(const GumboStringPiece& piece) const
    {
        const std::size_t begin = pageOffset(piece.data);
        return {begin,
                copy_.pageOffset[std::size_t(piece.data - copy_.text.data()) + piece.length]};
    }
    // The parser counts an empty end tag "</>" in with the tag or comment after it.
    Span tokenSpan(const GumboStringPiece& piece) const
    {
        Span span = pageSpan(piece);
        while (page_.compare(span.begin, 3, "</>") == 0 && span.begin + 3 < span.end)
            span.begin += 3;
        return span;
    }
    std::string bytes(Span span) const
    {
        return std::string(page_.substr(span.begin, span.size()));
    }

    void differ(const char* what, Span span, const std::string& mine = {},
                const std::string& theirs = {})
    {
        differences_.push_back(std::string(what) + " at " + std::to_string(span.begin) + "-" +
                               std::to_string(span.end) + ": " + escaped(bytes(span)) + " here " +
                               escaped(mine) + ", Gumbo " + escaped(theirs));
    }

    // The page's bytes as UTF-8.
    std::string utf8(Span span) const
    {
        std::string out;
        if (encoding_ == Encoding::Utf8)
            return bytes(span);
        AppendWindows1252AsUtf8(out, page_.substr(span.begin, span.size()));
        return out;
    }

    // An attribute value as the scanner's references read it.
    std::string decodedValue(Span value) const
    {
        std::string raw = bytes(value);
        if (!raw.empty() && (raw[0] == '"' || raw[0] == '\''))
            raw = raw.substr(1, raw.size() - 2);
        std::string out;
        for (std::size_t at = 0; at < raw.size();) {
            const ReferenceMatch match =
                raw[at] == '&' ? MatchReference(raw, at, true) : ReferenceMatch{};
            if (match.length > 0) {
                pagoro::AppendUtf8(out, match.character);
                at += match.length;
            } else {
                out += encoding_ == Encoding::Utf8 ? std::string(1, raw[at]) : [&] {
                    std::string one;
                    AppendWindows1252AsUtf8(one, std::string_view(raw).substr(at, 1));
                    return one;
                }();
                ++at;
            }
        }
        return out;
    }

    // The scanner's text between two offsets, its references read, line breaks as the parser
    // hands them on: a CR and an LF apart in the page stay two.
    std::string decodedText(Span span) const
    {
        std::string out;
        for (const Piece& piece : found_.text) {
            if (piece.span.end <= span.begin || piece.span.begin >= span.end)
                continue;
            if (piece.reference)
                pagoro::AppendUtf8(out,
                                   piece.character == '\r' ? '\n' : piece.character); // as Gumbo
            else
                out += unifiedBreaks(utf8(
                    {std::max(piece.span.begin, span.begin), std::min(piece.span.end, span.end)}));
        }
        return out;
    }

    // Browsers drop an attribute whose name (letter case aside) came before in the tag.
    std::vector<Attribute> firstOfEachName(const std::vector<Attribute>& attributes) const
    {
        std::vector<Attribute> first;
        std::set<std::string> names;
        for (const Attribute& attribute : attributes) {
            std::string name = bytes(attribute.name);
            std::transform(name.begin(), name.end(), name.begin(), AsciiLower);
            if (names.insert(name).second)
                first.push_back(attribute);
        }
        return first;
    }

    bool inGumboText(std::size_t at) const
    {
        auto next = gumboText_.upper_bound(at);
        return next != gumboText_.begin() && at < std::prev(next)->second;
    }

    void element(const GumboElement& element)
    {
        // An element the parser makes of an end tag (</br>, </p>) has that as its tag.
        if (element.original_tag.length > 0 && element.original_tag.data[1] != '/') {
            const Span tag = tokenSpan(element.original_tag);
            gumboStartTags_.insert(tag.begin);
            const auto mine = found_.startTags.find(tag.begin);
            if (mine == found_.startTags.end() || mine->second.end != tag.end) {
                differ("start tag only in Gumbo", tag);
            } else {
                const std::vector<Attribute> attributes = firstOfEachName(mine->second.attributes);
                // The parser adds those of a repeated <html> or <body> to the first.
                if (attributes.size() > element.attributes.length ||
                    (wellFormed_ && attributes.size() != element.attributes.length))
                    differ("attributes differ in", tag);
                for (unsigned i = 0; i < element.attributes.length && i < attributes.size(); ++i) {
                    const auto* attribute =
                        static_cast<GumboAttribute*>(element.attributes.data[i]);
                    // The parser's original value is the name again for "=" right before
                    // ">", and starts after the last reference in an unquoted value.
                    const Span value = attributes[i].value;
                    const bool unreliable =
                        attribute->original_value.length == 0 ||
                        attribute->original_value.data == attribute->original_name.data ||
                        (page_[value.begin] != '"' && page_[value.begin] != '\'' &&
                         bytes(value).find('&') != std::string::npos);
                    if (pageSpan(attribute->original_name) != attributes[i].name ||
                        (!unreliable && value != pageSpan(attribute->original_value)))
                        differ("attribute at other bytes", attributes[i].name, bytes(value),
                               std::string(attribute->original_value.data,
                                           attribute->original_value.length));
                    else if (unifiedBreaks(decodedValue(value)) != unifiedBreaks(attribute->value))
                        differ("attribute value read otherwise", value, decodedValue(value),
                               attribute->value);
                }
            }
        }
        if (element.original_end_tag.length > 0) {
            const Span tag = tokenSpan(element.original_end_tag);
            const auto mine = found_.endTags.find(tag.begin);
            if (mine == found_.endTags.end() || mine->second.end != tag.end)
                differ("end tag only in Gumbo", tag);
        }
        for (unsigned i = 0; i < element.children.length; ++i)
            visit(static_cast<GumboNode*>(element.children.data[i]));
    }

    void visit(GumboNode* node)
    {
        switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            for (unsigned i = 0; i < node->v.document.children.length; ++i)
                visit(static_cast<GumboNode*>(node->v.document.children.data[i]));
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: element(node->v.element); break;
        case GUMBO_NODE_COMMENT: {
            const Span comment = tokenSpan(node->v.text.original_text);
            gumboComments_.insert(comment.begin);
            const auto mine = found_.comments.find(comment.begin);
            if (mine == found_.comments.end() || mine->second != comment.end)
                differ("comment only in Gumbo", comment);
            break;
        }
        default: {
            const Span text = pageSpan(node->v.text.original_text);
            gumboText_[text.begin] = text.end;
            std::string mine = decodedText(text);
            const std::string theirs = unifiedBreaks(node->v.text.text);
            // The parser drops a line break right after <pre> and <textarea>.
            if (mine != theirs && mine.starts_with('\n') && mine.substr(1) == theirs)
                mine.erase(0, 1);
            if (mine != theirs)
                differ("text read otherwise", text, mine, theirs);
            break;
        }
        }
    }

    const std::string page_;
    Encoding encoding_;
    bool wellFormed_;
    Utf8Copy copy_;
    Found found_;
    GumboOutput* output_ = nullptr;
    std::set<std::size_t> gumboStartTags_, gumboComments_;
    std::map<std::size_t, std::size_t> gumboText_;
    std::vector<std::string> differences_;
};

} // namespace pagoro::testing
