// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

// A page's bytes (Windows-1252 or UTF-8) split as a browser's HTML tokenizer splits them: which
// bytes are text a reader sees, which are tags, attribute values, comments and references. A scan
// can stop at any line start and go on from there later with the small state it left, so that an
// editor can keep one state per line and scan only the lines that changed. SVG and MathML content
// are read as HTML.
namespace pagoro {

// Byte offsets into the scanned text, end excluded.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
    bool operator==(const Span&) const = default;
};

// Text in the body of a page, in a title or textarea (references are read there), or in one of
// the elements whose content is taken as it stands: script, style, xmp, iframe, noembed,
// noframes, noscript and, up to the page's end, plaintext.
enum class TextKind : unsigned char { Data, Escapable, Raw };

// Called in page order. Tokens are whole in a scan that holds them; one that starts before the
// scan's start or goes on past its end comes in pieces, each of its own scan. A visitor sets
// `stop` to end the scan after the current call.
class HtmlVisitor {
public:
    virtual ~HtmlVisitor() = default;
    virtual void Text(Span, TextKind) {}
    // A character reference, with the character it stands for.
    virtual void Reference(Span, char32_t) {}
    // The name after "<" or "</".
    virtual void TagName(Span, bool /*endTag*/) {}
    // Every attribute, those too whose name came before in the tag, which browsers drop.
    virtual void AttributeName(Span) {}
    // The value without its quotes (`quote` is 0 for a value without); `closed` when the closing
    // quote follows it. A "=" with no value gives an empty one.
    virtual void AttributeValue(Span, char /*quote*/, bool /*closed*/) {}
    // The ">" that ends a tag, with "/" before it for a self-closing one.
    virtual void TagEnd(Span, bool /*selfClosing*/) {}
    // "<!-- -->" or a bogus comment ("<?...>", "<!...>", "</ ...>"), from its first byte to its
    // last; `closed` when its end is in it.
    virtual void Comment(Span, bool /*closed*/) {}
    virtual void Doctype(Span, bool /*closed*/) {}
    // Bytes at the end of a cut text whose meaning depends on what follows.
    virtual void Undecided(Span) {}
    bool stop = false;
};

// Where the tokenizer is between two bytes, small enough for an int: what it reads (text, a tag,
// a comment...), the quote of a quoted value, the element whose content is being read.
class ScanState {
public:
    ScanState() = default;
    int Pack() const { return packed_; }
    static ScanState Unpack(int packed)
    {
        ScanState state;
        state.packed_ = packed;
        return state;
    }
    bool operator==(const ScanState&) const = default;

private:
    friend class HtmlScanner;
    int packed_ = 0;
};

// Whether the end of the scanned text is the page's end, or only where the text was cut (the
// page goes on).
enum class TextEnd { Page, Cut };

struct ScanResult {
    ScanState state;
    // Where a later scan goes on with `state`: the text's end, or the start of undecided bytes at
    // the end of a cut text. Only names, unquoted values and what "<" or "&" start are undecided:
    // at a line start, never.
    std::size_t at = 0;
};

// Scans text[from, end) in the given state. Offsets are into `text`.
ScanResult ScanHtml(std::string_view text, HtmlVisitor& visitor, std::size_t from = 0,
                    ScanState state = {}, TextEnd end = TextEnd::Page);

struct ReferenceMatch {
    std::size_t length = 0; // 0: no reference
    char32_t character = 0;
};

// The character reference that starts at text[at] (a "&"), as the tokenizer reads it in text
// (inAttribute false) or in an attribute value, where a name without ";" followed by "=", a letter
// or a digit is none. Named references are those of HTML 4 (HTML's code points), the ones browsers
// take without ";" among them.
ReferenceMatch MatchReference(std::string_view text, std::size_t at, bool inAttribute);

// The length of the tag, comment, DOCTYPE or reference that starts text, or of what looks like a
// reference ("&", letters and digits, ";"); 0 where none starts. A tag or comment not closed in
// text reaches its end.
std::size_t MarkupExtent(std::string_view text);

} // namespace pagoro
