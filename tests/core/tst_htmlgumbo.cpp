// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner against Gumbo on realistic pages, Windows-1252 and UTF-8.
#include "HtmlGumbo.h"

#include <QtTest>

#include <string>

using namespace pagoro;

// Hands whole pages to a GumboComparison and fails on every difference it reports. Each data row
// holds the raw bytes of a page and a flag for its encoding, and the test function runs once per
// row, so a failure names the page by its row. The rows pack many tokenizer rules into few pages.
class TestHtmlGumbo : public QObject {
    Q_OBJECT

private slots:
    void sameAsGumbo_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("utf8");
        // Rows without the flag are read as Windows-1252. The page is taken as a C string and
        // would end at a NUL byte, so the zero character appears only as the reference &#0;.
        const auto row = [](const char* name, const char* page, bool utf8 = false) {
            QTest::newRow(name) << QByteArray(page) << utf8;
        };
        // The e after \xdf is written \x65, because a hex escape takes every hex digit that
        // follows and \xdfe would be one escape too large for a char.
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
        // In the first script '<!--' and then '<script>' make the quoted '</script>' part of the
        // text, so only the last one closes the element. </styles> and </scripts> close nothing,
        // as the name runs on.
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
        testing::GumboComparison comparison(page.toStdString(),
                                            utf8 ? Encoding::Utf8 : Encoding::Windows1252);
        std::string differences;
        // All differences are gathered before the check, so one failure shows the whole list.
        for (const std::string& difference : comparison.Differences())
            differences += difference + "\n";
        QVERIFY2(differences.empty(), differences.c_str());
    }
};

QTEST_GUILESS_MAIN(TestHtmlGumbo)
#include "tst_htmlgumbo.moc"
