// SPDX-License-Identifier: GPL-3.0-or-later
#include "WordRuns.h"

#include "HtmlScanner.h"

#include <algorithm>

namespace pagoro {

namespace {

// Each byte's part from the scanner's tokens; bytes between them (the "<" before a name, blanks
// and "=" in a tag, its ">", a DOCTYPE) are the tag's.
class PartsOfBytes : public HtmlVisitor {
public:
    PartsOfBytes(std::string_view text, unsigned char* parts) : text_(text), parts_(parts) {}

    void Text(Span span, TextKind kind) override
    {
        fill(span, kind == TextKind::Data ? MarkupPart::Text : MarkupPart::RawText);
    }
    void Reference(Span span, char32_t) override { fill(span, MarkupPart::Entity); }
    void AttributeName(Span span) override { fill(span, MarkupPart::Attribute); }
    void AttributeValue(Span span, char quote, bool closed) override
    {
        // With its quotes.
        if (quote && span.begin > 0 && text_[span.begin - 1] == quote)
            --span.begin;
        if (quote && closed)
            ++span.end;
        fill(span, MarkupPart::Value);
    }
    void Comment(Span span, bool) override { fill(span, MarkupPart::Comment); }
    // Bytes whose token is not known yet: never text, so that the editor's next colouring starts
    // before them.
    void Undecided(Span span) override
    {
        fill(span, text_[span.begin] == '&' ? MarkupPart::Entity : MarkupPart::Tag);
    }

    void Finish() { fill({text_.size(), text_.size()}, MarkupPart::Tag); }

private:
    void fill(Span span, MarkupPart part)
    {
        std::fill(parts_ + filled_, parts_ + std::max(filled_, span.begin),
                  static_cast<unsigned char>(MarkupPart::Tag));
        std::fill(parts_ + span.begin, parts_ + span.end, static_cast<unsigned char>(part));
        filled_ = std::max(filled_, span.end);
    }

    std::string_view text_;
    unsigned char* parts_;
    std::size_t filled_ = 0;
};

} // namespace

void SplitIntoWordRuns(std::string_view text, bool otherWord, unsigned char* parts, TextEnd end)
{
    PartsOfBytes visitor(text, parts);
    ScanHtml(text, visitor, 0, {}, end);
    visitor.Finish();
    for (std::size_t i = 0; i < text.size(); ++i) {
        parts[i] |= otherWord ? kOtherWord : 0;
        otherWord = NextIsOtherWord(parts[i], text[i]);
    }
}

} // namespace pagoro
