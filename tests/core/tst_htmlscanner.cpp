// SPDX-License-Identifier: GPL-3.0-or-later
#include "HtmlBytes.h"
#include "HtmlScanner.h"

#include <QtTest>

#include <string>

using namespace pagoro;

namespace {

// The tokens in a short form: t'..' text, e'..' title text, r'..' raw text, &'..'=XX reference,
// <name </name tags, @name ="value" ='value' =value attributes (… for a value not closed), > />,
// !'..' comment, D'..' DOCTYPE, ?'..' undecided.
class TokenList : public HtmlVisitor {
public:
    // Only a view of the page is kept, so the string behind it must outlive the list. Spans are
    // offsets into that same page, and it has to be the one given to ScanHtml.
    explicit TokenList(std::string_view page) : page_(page) {}
    QByteArray shown;

    void Text(Span span, TextKind kind) override
    {
        add(QByteArray(kind == TextKind::Data        ? "t"
                       : kind == TextKind::Escapable ? "e"
                                                     : "r") +
            quoted(span));
    }
    // The character is shown in hex without padding: &amp; ends in =26, &hellip; in =2026.
    void Reference(Span span, char32_t c) override
    {
        add("&" + quoted(span) + "=" + QByteArray::number(uint(c), 16).toUpper());
    }
    void TagName(Span span, bool endTag) override { add((endTag ? "</" : "<") + bytes(span)); }
    void AttributeName(Span span) override { add("@" + bytes(span)); }
    // An unquoted value comes with a zero quote and is shown bare, so its closed flag leaves no
    // trace in the list.
    void AttributeValue(Span span, char quote, bool closed) override
    {
        QByteArray value = "=";
        if (quote)
            value += quote;
        value += bytes(span);
        if (quote)
            value += closed ? QByteArray(1, quote) : QByteArray("…");
        add(value);
    }
    void TagEnd(Span, bool selfClosing) override { add(selfClosing ? "/>" : ">"); }
    void Comment(Span span, bool closed) override { add("!" + quoted(span) + (closed ? "" : "…")); }
    void Doctype(Span span, bool closed) override { add("D" + quoted(span) + (closed ? "" : "…")); }
    void Undecided(Span span) override { add("?" + quoted(span)); }

private:
    // The bytes are copied as the page has them, so upper case in names stays visible: <P
    // ALIGN=left> gives <P @ALIGN =left >.
    QByteArray bytes(Span span) const
    {
        return QByteArray::fromStdString(std::string(page_.substr(span.begin, span.size())));
    }
    QByteArray quoted(Span span) const { return "'" + bytes(span) + "'"; }
    void add(const QByteArray& token)
    {
        if (!shown.isEmpty())
            shown += ' ';
        shown += token;
    }

    std::string_view page_;
};

// Scans from offset 0 with a fresh state. The local copy of the page lives until the scan is over,
// and the result is returned by value.
QByteArray tokens(const QByteArray& page, TextEnd end = TextEnd::Page)
{
    const std::string text = page.toStdString();
    TokenList list(text);
    ScanHtml(text, list, 0, {}, end);
    return list.shown;
}

// Realistic pages, with what the tokenizer's rules decide in them.
const char* const kPages[] = {
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html>\r\n<head>\r\n"
    "<title>Verein &amp; Freunde</title>\r\n<meta http-equiv=\"Content-Type\" "
    "content=\"text/html; charset=windows-1252\">\r\n<script type=\"text/javascript\">\r\n<!--\r\n"
    "document.write(\"<script src='x.js'></script>\");\r\nif (a < b && c > d) {}\r\n//-->\r\n"
    "</script>\r\n<style>\r\np > a { color: red }\r\n</style>\r\n</head>\r\n<body bgcolor=#ffffff "
    "onload=\"start('>')\">\r\n<!-- Kopf\r\n<p>alt</p>\r\n-->\r\n<h1 align=center>Gr\xfc\xdf"
    "e &auml; &#228; &copy 2024</h1>\r\n<p>Preis: 5 &euro; &lt; 10 &#x20AC; &nbsp;&nbsp;</p>\r\n"
    "<a href=\"seite.html?a=1&amp;b=2\" title='Zur\r\nSeite'>weiter</a><br/>\r\n"
    "<textarea name=t>\r\n<b>kein Tag</b> &amp;\r\n</textarea>\r\n<img src=bild.jpg alt=\"\">\r\n"
    "</body>\r\n</html>\r\n",
    "<html><body>\n<table border=1\n       width=\"100%\">\n<tr><td>a</td><td\n>b</td></tr>\n"
    "</table>\n<?php echo 1; ?>\n<noscript><p>Bitte</p></noscript>\n<plaintext>\n<p>roh\n",
    "<p>Gr\xc3\xb6\xc3\x9f\x65 &notit; &notin; &#x80; &#0; x<3 &amp\n<!-->x<!--->y<!-- a --!>z\n"
    "<iframe>\n<b></iframe>\n<xmp><i></xmp ><noembed>\n</noembed><noframes><a></noframes>\n"};

} // namespace

class TestHtmlScanner : public QObject {
    Q_OBJECT

private slots:
    void scan_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QByteArray>("expected");
        // The cut flag comes last here so that it can default to false, though its column stands
        // between page and expected.
        const auto row = [](const char* name, const char* page, const char* expected,
                            bool cut = false) {
            QTest::newRow(name) << QByteArray(page) << cut << QByteArray(expected);
        };
        row("text and tags", "a<b>c</b>", "t'a' <b > t'c' </b >");
        row("> in a quoted value", "<a title=\"x>y\" href=z>t",
            "<a @title =\"x>y\" @href =z > t't'");
        row("blanks round =", "<a x = 'y'>", "<a @x ='y' >");
        // The slash belongs to the value x/, so the tag ends with a plain > and is not
        // self-closing.
        row("unquoted value takes the slash", "<a href=x/>", "<a @href =x/ >");
        row("self-closing", "<br/><br />", "<br /> <br />");
        row("= without a value", "<a b=>", "<a @b = >");
        // An = where a name should begin becomes the first character of the name, so =x is one
        // attribute without a value.
        row("attribute name starting with =", "<a =x>", "<a @=x >");
        row("value right after a quote", "<a b=\"1\"c=2>", "<a @b =\"1\" @c =2 >");
        row("tag over lines", "<td\r\nwidth=9\r\n>", "<td @width =9 >");
        row("upper case", "<P ALIGN=left>", "<P @ALIGN =left >");
        // The last < stands at the end of the page and is text. With more bytes to come it would
        // be undecided, as the row "cut after <" shows.
        row("< not before a letter", "a < b <3 <\xe4 <", "t'a < b <3 <\xe4 <'");
        // </> yields no token at all, but it still splits the text round it in two.
        row("end tag without a name", "a</>b", "t'a' t'b'");
        row("script", "<script>if (a<b) x=\"</p>\";</script>t",
            "<script > r'if (a<b) x=\"</p>\";' </script > t't'");
        row("</script only at a name's end", "<script>a</scripty>b</script >c",
            "<script > r'a</scripty>b' </script > t'c'");
        row("script in capitals", "<SCRIPT>a</Script>", "<SCRIPT > r'a' </Script >");
        row("self-closing script still holds text", "<script/>x</script>",
            "<script /> r'x' </script >");
        // Without <!-- a quoted </script> closes the element like any other, and the rest of the
        // line turns into page text.
        row("script ends at the first </script", "<script>w(\"<script></script>\");</script>x",
            "<script > r'w(\"<script>' </script > t'\");' </script > t'x'");
        // Behind <!-- an inner <script> makes the next </script> part of the text. After --> the
        // following </script> closes again.
        row("script behind <!-- holds <script></script>",
            "<script><!--\nw(\"<script></script>\");\n//--></script>x",
            "<script > r'<!--\nw(\"<script></script>\");\n//-->' </script > t'x'");
        row("script behind <!-- ended by </script>", "<script><!-- a </script>x",
            "<script > r'<!-- a ' </script > t'x'");
        // The two dashes of <!--> open and close the comment at once, so the inner <script> counts
        // for nothing and the first </script> ends the element.
        row("script: <!--> leaves the comment at once", "<script><!--><script></script>x",
            "<script > r'<!--><script>' </script > t'x'");
        row("style", "<style>p>a{}</style>", "<style > r'p>a{}' </style >");
        row("xmp, iframe, noembed, noframes, noscript",
            "<xmp><b></xmp><iframe><b></iframe><noembed><b></noembed><noframes><b></noframes>"
            "<noscript><b></noscript>",
            "<xmp > r'<b>' </xmp > <iframe > r'<b>' </iframe > <noembed > r'<b>' </noembed > "
            "<noframes > r'<b>' </noframes > <noscript > r'<b>' </noscript >");
        // Title text reads references but no tags: &amp; splits it into two e tokens, while <b>
        // stays text.
        row("title reads references", "<title>a &amp; <b></title>",
            "<title > e'a ' &'&amp;'=26 e' <b>' </title >");
        row("textarea", "<textarea><p>&lt</textarea>", "<textarea > e'<p>' &'&lt'=3C </textarea >");
        row("plaintext to the end", "<plaintext></plaintext>x", "<plaintext > r'</plaintext>x'");
        row("raw text not closed", "<style>p", "<style > r'p'");
        row("comment", "a<!-- <b> -->c", "t'a' !'<!-- <b> -->' t'c'");
        // <!--> and <!---> are whole comments; a scanner waiting for a later --> would swallow the
        // text behind them.
        row("empty comments", "<!---->a<!-->b<!--->c",
            "!'<!---->' t'a' !'<!-->' t'b' !'<!--->' t'c'");
        row("comment ended by --!>", "<!-- a --!>b", "!'<!-- a --!>' t'b'");
        row("-- inside a comment", "<!-- a -- b --->c", "!'<!-- a -- b --->' t'c'");
        row("--!- does not end", "<!-- a --!-> b -->c", "!'<!-- a --!-> b -->' t'c'");
        row("comment not closed", "a<!-- <b>", "t'a' !'<!-- <b>'…");
        // Each of these ends at its first >, whatever it opened with. For the CDATA section that
        // is the > of ]]>.
        row("bogus comments", "<?xml v=\"1\"?>a<!x>b</ x>c<![CDATA[d]]>",
            "!'<?xml v=\"1\"?>' t'a' !'<!x>' t'b' !'</ x>' t'c' !'<![CDATA[d]]>'");
        // Quotes do not protect a > in a DOCTYPE as they do in a tag, so the second one ends
        // inside "a>b".
        row("DOCTYPE", "<!DOCTYPE html>a<!doctype HTML PUBLIC \"a>b\">",
            "D'<!DOCTYPE html>' t'a' D'<!doctype HTML PUBLIC \"a>' t'b\">'");
        // The longest known name wins: &notin; is one character, while &notit; gives only &not and
        // leaves "it;" as text.
        row("named references", "&amp; &lt &copy2 &notit; &notin; &Auml;&hellip;",
            "&'&amp;'=26 t' ' &'&lt'=3C t' ' &'&copy'=A9 t'2 ' &'&not'=AC t'it; ' "
            "&'&notin;'=2209 t' ' &'&Auml;'=C4 &'&hellip;'=2026");
        row("names needing ;", "&hellip &euro &apos", "t'&hellip &euro &apos'");
        // 80 is mapped as in Windows-1252 to 20AC, while 81 has no mapping and stays. Zero,
        // surrogates and numbers above 10FFFF give FFFD, and the eleven-digit number must do so
        // without wrapping round.
        row("numeric references",
            "&#228;&#xE4;&#Xe4&#x80;&#x81;&#0;&#xD800;&#x110000;&#99999999999;",
            "&'&#228;'=E4 &'&#xE4;'=E4 &'&#Xe4'=E4 &'&#x80;'=20AC &'&#x81;'=81 &'&#0;'=FFFD "
            "&'&#xD800;'=FFFD &'&#x110000;'=FFFD &'&#99999999999;'=FFFD");
        row("no references", "&x &#; &#x; & &;", "t'&x &#; &#x; & &;'");
        row("tag not closed", "<a href=\"x", "<a @href =\"x…");
        // At the end of the page an unfinished unquoted value is not reported, and neither is a
        // tag end. At a cut the same bytes come as undecided.
        row("unquoted value at the end", "<a href=x", "<a @href");
        // At a cut the bytes whose meaning depends on what follows are undecided.
        row("cut after <", "a<", "t'a' ?'<'", true);
        row("cut in a reference", "a&am", "t'a' ?'&am'", true);
        // The number may go on: &#22 could still become &#228;, so it must not be read as
        // character 22 yet.
        row("cut in a numeric reference", "&#22", "?'&#22'", true);
        row("cut in a tag name", "x<ab", "t'x' ?'<ab'", true);
        row("cut in an attribute name", "<a b", "<a ?'b'", true);
        row("cut in an unquoted value", "<a b=c", "<a @b ?'c'", true);
        // A quoted value is handed over as far as it goes and marked as not closed, unlike the
        // unquoted value above, which is held back whole.
        row("cut in a quoted value", "<a b='c", "<a @b ='c…", true);
        row("cut in <!-", "<!-", "?'<!-'", true);
        row("cut in <!DOC", "<!DOC", "?'<!DOC'", true);
        row("cut in an end tag of raw text", "<style>x</sty", "<style > r'x' ?'</sty'", true);
        // The name could still grow into </scripty, which would be script text, so the end tag is
        // not settled.
        row("cut in </script in script", "<script>x</script", "<script > r'x' ?'</script'", true);
        row("cut in a comment", "<!-- x -", "!'<!-- x -'…", true);
        row("cut after text", "ab", "t'ab'", true);
        row("cut in a tag's blanks", "<a ", "<a", true);
    }

    void scan()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, cut);
        QFETCH(QByteArray, expected);
        QCOMPARE(tokens(page, cut ? TextEnd::Cut : TextEnd::Page), expected);
    }

    // In an attribute value a name without ";" before "=", a letter or a digit is no reference.
    void referencesInValues_data()
    {
        // A length of 0 stands for no match; the character column then only fills the row.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("length");
        QTest::addColumn<uint>("character");
        QTest::newRow("with ;") << QByteArray("&amp;x") << 5 << 0x26u;
        QTest::newRow("before =") << QByteArray("&amp=x") << 0 << 0u;
        QTest::newRow("before a letter") << QByteArray("&copyx") << 0 << 0u;
        QTest::newRow("before a blank") << QByteArray("&copy x") << 5 << 0xA9u;
        QTest::newRow("at the end") << QByteArray("&lt") << 3 << 0x3Cu;
        // The rule about the following character holds for names only: &#38 is read although an x
        // comes right after it.
        QTest::newRow("numeric") << QByteArray("&#38x") << 4 << 0x26u;
    }
    void referencesInValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, length);
        QFETCH(uint, character);
        // The last argument asks for the rules of attribute values, under which &copyx is no
        // reference; in page text &copy2 is one.
        const ReferenceMatch match = MatchReference(value.toStdString(), 0, true);
        QCOMPARE(int(match.length), length);
        if (length > 0)
            QCOMPARE(uint(match.character), character);
    }

    void markupExtent_data()
    {
        // The extent counts the bytes of the markup that starts the text, and 0 means that none
        // starts there.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("extent");
        QTest::newRow("tag") << QByteArray("<td width=1>x") << 12;
        QTest::newRow("> in a value") << QByteArray("<a title=\"a>b\">x") << 15;
        QTest::newRow("end tag") << QByteArray("</span>x") << 7;
        // Without a closing > the extent runs to the end of the text, here all 10 bytes.
        QTest::newRow("tag not closed") << QByteArray("<img src=x") << 10;
        QTest::newRow("comment") << QByteArray("<!-- a -->b") << 10;
        QTest::newRow("DOCTYPE") << QByteArray("<!DOCTYPE html>x") << 15;
        QTest::newRow("reference") << QByteArray("&amp;x") << 5;
        QTest::newRow("legacy reference") << QByteArray("&nbspx") << 5;
        // A name nobody knows still counts up to its semicolon: &euor; gives 6. The legacy name
        // above stops before the x and gives 5.
        QTest::newRow("unknown reference") << QByteArray("&euor; 5") << 6;
        QTest::newRow("lone ampersand") << QByteArray("& x") << 0;
        QTest::newRow("< before a blank") << QByteArray("< b") << 0;
        QTest::newRow("word") << QByteArray("Wort x") << 0;
    }
    void markupExtent()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, extent);
        QCOMPARE(int(MarkupExtent(text.toStdString())), extent);
    }

    // Stopped at any line start and taken up there with the state it left, a scan reads every
    // byte as one scan of the whole page does.
    void resumingAtLineStartsGivesTheSame_data()
    {
        QTest::addColumn<QByteArray>("page");
        // The first 20 bytes serve as the row name, so a new page should differ from the others
        // within them.
        for (const char* page : kPages)
            QTest::newRow(QByteArray(page).left(20).constData()) << QByteArray(page);
    }
    void resumingAtLineStartsGivesTheSame()
    {
        QFETCH(QByteArray, page);
        const std::string text = page.toStdString();
        const std::string whole = testing::ClassesOf(text);
        const std::vector<std::size_t> starts = testing::LineStarts(text);
        // Makes sure that a page has enough line starts for the scan to be resumed several times.
        QVERIFY(starts.size() > 5);
        // One string gathers the classes from all pieces; a byte that no piece marks stays blank.
        std::string pieced(text.size(), ' ');
        ScanState state;
        for (std::size_t line = 0; line < starts.size(); ++line) {
            const std::size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
            testing::ByteClasses classes(text, pieced);
            // The view ends at the cut but still begins at the start of the page, so offsets mean
            // the same in every piece. Only the piece that reaches the end of the text is scanned
            // as the end of a page.
            const ScanResult result =
                ScanHtml(std::string_view(text).substr(0, end), classes, starts[line], state,
                         end == text.size() ? TextEnd::Page : TextEnd::Cut);
            // Each piece has to stop exactly where the next one starts, or bytes would be skipped
            // or read twice.
            QCOMPARE(result.at, end);
            // Every state reached at a line end must survive packing and unpacking unchanged.
            QCOMPARE(ScanState::Unpack(result.state.Pack()), result.state);
            state = result.state;
        }
        // Blank and < are made one class in both strings, so a byte may be marked either way
        // without failing the comparison. All other classes must match byte for byte.
        std::replace(pieced.begin(), pieced.end(), ' ', '<');
        std::string expected = whole;
        std::replace(expected.begin(), expected.end(), ' ', '<');
        QCOMPARE(QByteArray::fromStdString(pieced), QByteArray::fromStdString(expected));
    }
};

QTEST_GUILESS_MAIN(TestHtmlScanner)
#include "tst_htmlscanner.moc"
