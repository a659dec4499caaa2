// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner against Gumbo, an HTML5 parser of its own, on realistic pages: the same tags with
// the same attributes and values at the same bytes, the same comments, and the same text with
// its references read. Gumbo reads UTF-8 only: a Windows-1252 page goes through a converted copy
// whose offsets are mapped back.
#include "Ascii.h"
#include "Encoding.h"
#include "HtmlBytes.h"
#include "HtmlScanner.h"

#include <QtTest>

#include <gumbo.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace pagoro;

namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The page as Gumbo reads it, with the page's offset of each byte of the copy.
struct Utf8Copy {
    std::string text;
    std::vector<std::size_t> pageOffset;
};

Utf8Copy utf8Copy(std::string_view page, Encoding encoding)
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
std::string unifiedBreaks(std::string text)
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

class Comparison {
public:
    Comparison(std::string page, Encoding encoding)
        : page_(std::move(page)), encoding_(encoding), copy_(utf8Copy(page_, encoding))
    {
        ScanHtml(page_, found_);
        output_ =
            gumbo_parse_with_options(&kGumboDefaultOptions, copy_.text.data(), copy_.text.size());
    }
    ~Comparison() { gumbo_destroy_output(&kGumboDefaultOptions, output_); }

    QStringList Differences()
    {
        visit(output_->document);
        for (const auto& [start, tag] : found_.startTags)
            if (tag.end && !gumboStartTags_.count(start))
                differ("start tag only here", {start, tag.end});
        for (const auto& [start, end] : found_.comments)
            if (!gumboComments_.count(start))
                differ("comment only here", {start, end});
        for (const Piece& piece : found_.text)
            for (std::size_t at = piece.span.begin; at < piece.span.end; ++at)
                if (!IsHtmlSpace(page_[at]) && !inGumboText(at)) {
                    differ("text only here", piece.span);
                    break;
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
    std::string bytes(Span span) const
    {
        return std::string(page_.substr(span.begin, span.size()));
    }

    void differ(const char* what, Span span, const std::string& mine = {},
                const std::string& theirs = {})
    {
        differences_
            << QStringLiteral("%1 at %2-%3: %4 %5 %6")
                   .arg(what)
                   .arg(span.begin)
                   .arg(span.end)
                   .arg(QString::fromLatin1(
                            QByteArray::fromStdString(bytes(span)).toPercentEncoding()),
                        QString::fromLatin1(QByteArray::fromStdString(mine).toPercentEncoding()),
                        QString::fromLatin1(QByteArray::fromStdString(theirs).toPercentEncoding()));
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
                appendUtf8(out, match.character);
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

    // The scanner's text between two offsets, its references read.
    std::string decodedText(Span span) const
    {
        std::string out;
        for (const Piece& piece : found_.text) {
            if (piece.span.end <= span.begin || piece.span.begin >= span.end)
                continue;
            if (piece.reference)
                appendUtf8(out, piece.character);
            else
                out += utf8(
                    {std::max(piece.span.begin, span.begin), std::min(piece.span.end, span.end)});
        }
        return out;
    }

    bool inGumboText(std::size_t at) const
    {
        auto next = gumboText_.upper_bound(at);
        return next != gumboText_.begin() && at < std::prev(next)->second;
    }

    void element(const GumboElement& element)
    {
        if (element.original_tag.length > 0) {
            const Span tag = pageSpan(element.original_tag);
            gumboStartTags_.insert(tag.begin);
            const auto mine = found_.startTags.find(tag.begin);
            if (mine == found_.startTags.end() || mine->second.end != tag.end) {
                differ("start tag only in Gumbo", tag);
            } else {
                const std::vector<Attribute>& attributes = mine->second.attributes;
                if (attributes.size() != element.attributes.length)
                    differ("attributes differ in", tag);
                for (unsigned i = 0; i < element.attributes.length && i < attributes.size(); ++i) {
                    const auto* attribute =
                        static_cast<GumboAttribute*>(element.attributes.data[i]);
                    // For "=" right before ">" Gumbo's original value is the name again.
                    const bool missing = attribute->original_value.length == 0 ||
                                         (!*attribute->value && attribute->original_value.data ==
                                                                    attribute->original_name.data);
                    const Span value =
                        missing ? attributes[i].value : pageSpan(attribute->original_value);
                    if (pageSpan(attribute->original_name) != attributes[i].name ||
                        value != attributes[i].value)
                        differ("attribute at other bytes", attributes[i].name,
                               bytes(attributes[i].value), bytes(value));
                    else if (unifiedBreaks(decodedValue(value)) != unifiedBreaks(attribute->value))
                        differ("attribute value read otherwise", value, decodedValue(value),
                               attribute->value);
                }
            }
        }
        if (element.original_end_tag.length > 0) {
            const Span tag = pageSpan(element.original_end_tag);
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
            const Span comment = pageSpan(node->v.text.original_text);
            gumboComments_.insert(comment.begin);
            const auto mine = found_.comments.find(comment.begin);
            if (mine == found_.comments.end() || mine->second != comment.end)
                differ("comment only in Gumbo", comment);
            break;
        }
        default: {
            const Span text = pageSpan(node->v.text.original_text);
            gumboText_[text.begin] = text.end;
            std::string mine = unifiedBreaks(decodedText(text));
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
    Utf8Copy copy_;
    Found found_;
    GumboOutput* output_ = nullptr;
    std::set<std::size_t> gumboStartTags_, gumboComments_;
    std::map<std::size_t, std::size_t> gumboText_;
    QStringList differences_;
};

} // namespace

class TestHtmlGumbo : public QObject {
    Q_OBJECT

private slots:
    void sameAsGumbo_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("utf8");
        const auto row = [](const char* name, const char* page, bool utf8 = false) {
            QTest::newRow(name) << QByteArray(page) << utf8;
        };
        row("old club page",
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html>\r\n"
            "<head>\r\n<title>Verein &amp; Freunde \xfc</title>\r\n<meta "
            "http-equiv=\"Content-Type\" "
            "content=\"text/html; charset=windows-1252\">\r\n<script type=\"text/javascript\">\r\n"
            "<!--\r\ndocument.write(\"<script src='x.js'></script>\");\r\nif (a < b && c > d) "
            "{}\r\n"
            "//-->\r\n</script>\r\n<style type=\"text/css\">\r\np > a { color: red "
            "}\r\n</style>\r\n"
            "</head>\r\n<body bgcolor=#ffffff onload=\"start('>')\">\r\n<!-- Kopf\r\n<p>alt</p>\r\n"
            "-->\r\n<h1 align=center>Gr\xfc\xdf\x65 &auml; &#228; &copy 2024 \x80</h1>\r\n"
            "<p>Preis: 5 &euro; &lt; 10 &#x20AC; &nbsp;&nbsp; &#150; &#0;</p>\r\n"
            "<a href=\"seite.html?a=1&amp;b=2&copy=3\" title='Zur\r\nSeite'>weiter</a><br/>\r\n"
            "<form><textarea name=t rows=3>\r\n<b>kein Tag</b> &amp;\r\n</textarea></form>\r\n"
            "<img src=bild.jpg alt=\"\" width=100 height=>\r\n</body>\r\n</html>\r\n");
        row("tables and stray end tags",
            "<html><body>\n<table border=1\n       width=\"100%\">\n<tr><td>a &lt b</td><td\n>"
            "b</td></tr>\n</table>\n<?php echo 1; ?>\n<p>x < y, 3<4 &x &#; &</p>\n"
            "<div id=a class=\"b c\" data-x='1'>\n<span>t</span></div>\n</body></html>\n");
        row("UTF-8 page",
            "<!doctype html>\n<html lang=de>\n<head>\n<meta "
            "charset=utf-8>\n<title>Gr\xc3\xb6\xc3\x9f"
            "e</title>\n</head>\n<body>\n<p>Gr\xc3\xbc\xc3\x9f\x65 &notit; &notin; &#x80; "
            "&hellip; x<3 &amp\n<!-->x<!--->y<!-- a --!>z <!-- a -- b --->\n"
            "<iframe src=x>\n<b></iframe>\n<xmp><i></xmp ><noembed>\n</noembed>"
            "<noframes><a></noframes>\n<p title=\"&quot;a&quot;\" lang=de-DE>\xe2\x82\xac</p>\n",
            true);
        row("script states",
            "<html><head><script>a = '<!--'; b = '<script>'; c = '</script>';</script>\n"
            "<script><!-- x = \"<script></script>\"; --></script><script>//<![CDATA[\n"
            "y = 1 < 2;\n//]]></script><style>a</styles>{}</style ></head><body><p>n</p>\n"
            "<script>s = '</scripts>';</script\n>t</body></html>\n");
        row("plaintext", "<html><body><p>a</p><plaintext><p>&amp;</p>\n</plaintext>x\n");
    }

    void sameAsGumbo()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, utf8);
        Comparison comparison(page.toStdString(), utf8 ? Encoding::Utf8 : Encoding::Windows1252);
        const QStringList differences = comparison.Differences();
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestHtmlGumbo)
#include "tst_htmlgumbo.moc"
