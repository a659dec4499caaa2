// SPDX-License-Identifier: GPL-3.0-or-later
#include "Preview.h"

#include <QStringEncoder>
#include <QtTest>

#include <string>

using namespace pagoro;

namespace {

// Checks what PreviewPage() inserts into a page: a charset declaration and a base address, which
// FolderUrl() makes from the page's folder. Each row compares the whole result byte by byte, so it
// covers the place of insertion as well as the untouched rest. A page that brings its own charset
// or its own base with an address keeps it, and the matching tag is left out. Further tests cover
// the percent-encoding of folders, a charset named by the caller and pages in UTF-16.
const std::string kBase = "<base href=\"file:///home/anna/seiten/\">";
// The charset used when the caller names none, as in previewBytes() with its two arguments.
const std::string kCharset = "<meta charset=windows-1252>";

// Converts to the type of the data columns; the length is carried over, so zero bytes survive.
QByteArray bytes(const std::string& text) { return QByteArray::fromStdString(text); }

} // namespace

class TestPreview : public QObject {
    Q_OBJECT

private slots:
    void previewBytes_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("preview");
        const auto row = [](const char* name, const std::string& page, const std::string& preview) {
            QTest::newRow(name) << bytes(page) << bytes(preview);
        };
        // The charset first: a browser looks for it in the first 1024 bytes only, and the folder's
        // address can be longer than that.
        const std::string both = kCharset + kBase;
        // With no tag to follow, both insertions simply open the page.
        row("empty page", "", both);
        row("no head", "<p>Hallo", both + "<p>Hallo");
        row("skeleton", "<html>\r\n<head><title>T</title></head>\r\n<body>\r\n",
            "<html>\r\n<head>" + both + "<title>T</title></head>\r\n<body>\r\n");
        row("head in capitals with attributes", "<HTML><HEAD lang=de>\r\n<TITLE>x</TITLE>",
            "<HTML><HEAD lang=de>" + both + "\r\n<TITLE>x</TITLE>");
        // A line break inside the tag does not hide it; the insertion goes behind the closing
        // bracket in the next line.
        row("head tag across lines", "<head\r\n>x", "<head\r\n>" + both + "x");
        row("only the first head", "<head></head><head>", "<head>" + both + "</head><head>");
        row("header is no head", "<header>x</header>", both + "<header>x</header>");
        // Without its closing bracket this is no head tag, so the page is treated as one without a
        // head.
        row("head tag never closed", "<p><head", both + "<p><head");
        // The page's own address wins, so only the charset is inserted.
        row("own base", "<head><BASE href=\"http://x/\"></head>",
            "<head>" + kCharset + "<BASE href=\"http://x/\"></head>");
        row("own base without head", "<base href=bilder/><p>", kCharset + "<base href=bilder/><p>");
        // A base tag counts as the page's own only if it has an href; one with just a target still
        // needs the folder's address.
        row("own base without an address", "<base target=_blank><p>",
            both + "<base target=_blank><p>");
        row("basefont is no base", "<basefont size=3>", both + "<basefont size=3>");
        row("unfinished base at the end", "<p><base", both + "<p><base");
        // The mirror case of the own base: the page's charset stays as it is, and only the base
        // goes in.
        row("own meta charset", "<head><meta charset=\"utf-8\"></head>",
            "<head>" + kBase + "<meta charset=\"utf-8\"></head>");
        row("own charset in capitals with blanks", "<HEAD><META CHARSET = ISO-8859-1>",
            "<HEAD>" + kBase + "<META CHARSET = ISO-8859-1>");
        row("own http-equiv charset",
            "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
            "<head>" + kBase +
                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
        // The word "charsets" in an attribute's value is no declaration, so a plain search for
        // "charset" would wrongly leave the tag out.
        row("meta without charset", "<head><meta name=\"description\" content=\"charsets\">",
            "<head>" + both + "<meta name=\"description\" content=\"charsets\">");
        row("charset outside a meta tag", "<head><p>charset=utf-8",
            "<head>" + both + "<p>charset=utf-8");
        // With both present nothing is inserted, and the page comes back unchanged.
        row("own base and charset", "<head><base href=x><meta charset=utf-8>",
            "<head><base href=x><meta charset=utf-8>");
        // Where a browser's parser begins the head: what comes before it in a comment, a script
        // or a style sheet is no tag, and the DOCTYPE must stay first.
        row("head in a comment at the top", "<!-- <head> -->\r\n<html><head><title>T</title>",
            "<!-- <head> -->\r\n<html><head>" + both + "<title>T</title>");
        row("head in a comment, no head", "<!-- <head> --><p>x", "<!-- <head> -->" + both + "<p>x");
        // Without a head the insertion goes behind the html tag and the line end after it,
        // directly before the body. With a head tag it follows that tag at once, before any line
        // end.
        row("DOCTYPE without head", "<!DOCTYPE html>\r\n<html lang=de>\r\n<body>\r\n<p>x",
            "<!DOCTYPE html>\r\n<html lang=de>\r\n" + both + "<body>\r\n<p>x");
        row("DOCTYPE and text only", "<!doctype html>Hallo", "<!doctype html>" + both + "Hallo");
        row("DOCTYPE and head", "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>",
            "<!DOCTYPE html>\r\n<html>\r\n<head>" + both + "\r\n<title>");
        row("comment before the DOCTYPE", "<!-- x -->\r\n<!DOCTYPE html>\r\n<p>",
            "<!-- x -->\r\n<!DOCTYPE html>\r\n" + both + "<p>");
        row("old DOCTYPE with a quoted >",
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<HTML><BODY>",
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<HTML>" + both + "<BODY>");
        row("XML declaration", "<?xml version=\"1.0\"?>\r\n<html><head>",
            "<?xml version=\"1.0\"?>\r\n<html><head>" + both);
        // The three bytes of the mark must stay the very first in the page, even before the
        // DOCTYPE.
        row("byte order mark", "\xef\xbb\xbf<!DOCTYPE html><p>",
            "\xef\xbb\xbf<!DOCTYPE html>" + both + "<p>");
        // Both short forms are complete comments in HTML. Taking them as still open would swallow
        // the head tag behind them.
        row("empty comments", "<!--><!---><head>x", "<!--><!---><head>" + both + "x");
        row("comment ended by --!>", "<!-- <head> --!><head>x",
            "<!-- <head> --!><head>" + both + "x");
        // A comment without an end is not skipped; the tags go before it, since behind it they
        // would be part of the comment.
        row("comment never ended", "<!-- <head> x", both + "<!-- <head> x");
        // A closing bracket inside a quoted value does not end the tag, so the insertion must not
        // land within the attribute.
        row("quoted > in the html tag", "<html data-x=\"a>b\"><head>x",
            "<html data-x=\"a>b\"><head>" + both + "x");
        // A script before the head tag makes a browser open the head by itself, so the insertion
        // goes before the script and the later head tag is ignored.
        row("head in a script", "<script>var s = \"<head>\";</script><head>",
            both + "<script>var s = \"<head>\";</script><head>");
        row("head in a style sheet", "<style>/* <head> */</style><head>",
            both + "<style>/* <head> */</style><head>");
        row("title before head", "<title>x</title><head>", both + "<title>x</title><head>");
        row("text before head", "Hallo<head>", both + "Hallo<head>");
        row("body first", "<body><head>", both + "<body><head>");
        row("own base in a comment", "<!-- <base href=\"http://x/\"> --><head>",
            "<!-- <base href=\"http://x/\"> --><head>" + both);
        row("own charset in a comment", "<head><!-- <meta charset=utf-8> -->",
            "<head>" + both + "<!-- <meta charset=utf-8> -->");
        row("own charset in a script", "<head><script>'<meta charset=utf-8>'</script>",
            "<head>" + both + "<script>'<meta charset=utf-8>'</script>");
        row("own charset in a title", "<head><title><meta charset=utf-8></title>",
            "<head>" + both + "<title><meta charset=utf-8></title>");
        // Inside a script, a comment opening followed by a nested script tag makes the first
        // script end tag close only the nested one. The meta tag is therefore still script text
        // and does not count as the page's charset.
        row("own charset in a script behind <!--",
            "<head><script><!-- w('<script></script><meta charset=utf-8>'); --></script>",
            "<head>" + both +
                "<script><!-- w('<script></script><meta charset=utf-8>'); --></script>");
        // The script's end is found regardless of case and with a blank before the bracket. The
        // meta tag behind it is a real one, so only the base is inserted.
        row("own charset after a script in capitals",
            "<head><SCRIPT>x</script ><meta charset=utf-8>",
            "<head>" + kBase + "<SCRIPT>x</script ><meta charset=utf-8>");
        std::string high;
        // Runs through the whole upper half of the byte range, which must pass through without
        // being converted.
        for (int b = 0x80; b <= 0xff; ++b)
            high += char(b);
        row("bytes 0x80-0xFF", "<head>" + high + "\r\0\n", "<head>" + both + high + "\r\0\n");
        row("lone CR and LF kept", "a\rb\nc", both + "a\rb\nc");
    }

    void previewBytes()
    {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, preview);
        // The folder is given without a trailing slash, while the expected base address ends in
        // one.
        QCOMPARE(bytes(PreviewPage(page.toStdString(), "/home/anna/seiten")), preview);
    }

    void folderUrl_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("plain") << QByteArray("/home/anna") << QByteArray("file:///home/anna/");
        QTest::newRow("trailing slash kept single")
            << QByteArray("/home/anna/") << QByteArray("file:///home/anna/");
        // The root already ends in its slash and gets no second one.
        QTest::newRow("root") << QByteArray("/") << QByteArray("file:///");
        QTest::newRow("unreserved kept")
            << QByteArray("/a-b.c_d~e/Z9") << QByteArray("file:///a-b.c_d~e/Z9/");
        // The percent sign itself becomes %25; left as it is, it would read as the start of an
        // escape.
        QTest::newRow("blanks and percent") << QByteArray("/Meine Seiten/100% neu")
                                            << QByteArray("file:///Meine%20Seiten/100%25%20neu/");
        QTest::newRow("markup characters")
            << QByteArray("/a\"b<c>&d#e?f") << QByteArray("file:///a%22b%3Cc%3E%26d%23e%3Ff/");
        // The bytes are encoded one by one without conversion to UTF-8, so FC stays %FC. The final
        // e is written as an escape, since as a letter it would extend the hex escape before it.
        QTest::newRow("Windows-1252 bytes, no UTF-8")
            << QByteArray("/Gr\xfc\xdf\x65/\x80") << QByteArray("file:///Gr%FC%DFe/%80/");
        QTest::newRow("UTF-8 bytes")
            << QByteArray("/Gr\xc3\xbc\xc3\x9f\x65") << QByteArray("file:///Gr%C3%BC%C3%9Fe/");
    }

    void folderUrl()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, url);
        QCOMPARE(bytes(FolderUrl(folder.toStdString())), url);
        // An empty page yields just the two inserted tags, which shows that the base holds exactly
        // the address from FolderUrl().
        QCOMPARE(bytes(PreviewPage("", folder.toStdString())),
                 bytes(kCharset) + "<base href=\"" + url + "\">");
    }

    // The caller names the page's charset.
    void charsetAsGiven()
    {
        QCOMPARE(bytes(PreviewPage("<head>", "/a", "utf-8")),
                 QByteArray("<head><meta charset=utf-8><base href=\"file:///a/\">"));
        // The page's own charset suppresses the insertion even when it equals the one named by the
        // caller.
        QCOMPARE(bytes(PreviewPage("<meta charset=utf-8>", "/a", "utf-8")),
                 QByteArray("<base href=\"file:///a/\"><meta charset=utf-8>"));
    }

    // A UTF-16 page gets the tags in UTF-16, in its own byte order.
    void aUtf16PageGetsTheTagsInUtf16()
    {
        for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
            QStringEncoder encode(encoding);
            // The byte order mark is part of the text, so it is encoded in the same byte order as
            // the rest. The arrow is a character outside Latin-1 that must come through intact.
            const QByteArray page = encode(QStringLiteral("\uFEFF<head><p>→</p>"));
            QCOMPARE(bytes(PreviewPage(page.toStdString(), "/a", "utf-8")),
                     QByteArray(encode(QStringLiteral("\uFEFF<head><meta charset=utf-8>"
                                                      "<base href=\"file:///a/\"><p>→</p>"))));
        }
    }

    // Decoding gives back the folder's very bytes, whatever they are.
    void folderUrlDecodesToTheFolder()
    {
        // The literal %41 is the telling part: with its percent sign left unencoded, decoding
        // would turn it into the letter A.
        QByteArray folder("/x y/%41/\xfc\x80\xff/\"'#?");
        // Added on its own, because a zero byte within the literal would have ended the text
        // there.
        folder += '\0';
        const QByteArray url = bytes(FolderUrl(folder.toStdString()));
        QVERIFY(url.startsWith("file:///"));
        QCOMPARE(QByteArray::fromPercentEncoding(url.mid(7)), folder + '/');
    }
};

QTEST_APPLESS_MAIN(TestPreview)
#include "tst_preview.moc"
