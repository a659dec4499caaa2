// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocumentBuffer.h"
#include "Markup.h"
#include "MemoryEditor.h"
#include "TidyCheck.h"

#include <QtTest>

#include <string>
#include <tuple>

using namespace pagoro;

// Feeds whole HTML pages to CheckPage() and compares its findings: their German text, their places
// and their total. One part of the tests covers the checker itself, with single faults, a page
// made by the markup functions, column counting, floods of findings and garbage input. The other
// covers a result's way between processes: EncodeCheckResult() turns it into text,
// DecodeCheckResult() reads that back or refuses it, and ServePageCheck() answers a request
// followed by the page. Encoding is registered as a meta type because it serves as a column of
// test data.
Q_DECLARE_METATYPE(pagoro::Encoding)

namespace {

const std::string kHead = "<html>\r\n<head><title>Seite</title></head>\r\n<body>\r\n";
const std::string kFoot = "</body>\r\n</html>";

// With each finding turned into its displayed line, one comparison covers place, wording and order
// together.
QStringList lines(const PageCheckResult& result)
{
    QStringList all;
    for (const PageFinding& finding : result.findings)
        all << QString::fromStdString(FindingLine(finding));
    return all;
}

// A club page written with every button of the program, in the order a user would press them;
// only the table's end is typed by hand, since no button writes it.
std::string everyButtonPage(bool tableClosed)
{
    MemoryEditor editor;
    DocumentBuffer page(editor);
    HeadSkeleton(page, "Vereinsseite");
    BackgroundTag(page, "hintergrund.jpg");
    StyledText(page, TextStyle::LargeHeading, "Willkommen beim TSV");
    // The emphasised text is put together in a document of its own and handed over as one string,
    // so its tags and the line end from ImageTag() end up inside a single tt element.
    MemoryEditor composer;
    DocumentBuffer composed(composer);
    composer.type("Training ist ");
    Emphasis(composed, true, "heute");
    composer.type(" um ");
    Emphasis(composed, false, "18 Uhr");
    ImageTag(composed, "ball.gif");
    StyledText(page, TextStyle::Normal, composed.GetText());
    Marquee(page, 3, 85, "Sommerfest am Samstag!");
    StyledText(page, TextStyle::SmallHeading, "Termine");
    TextLink(page, "Zum Vereinsheim", "heim.html");
    ImageLink(page, "https://example.org/", "logo.png");
    ImageTag(page, "mannschaft.jpg");
    LineBreakTag(page);
    ParagraphTag(page);
    RuleTag(page);
    TableStart(page, 1, "", "");
    RowStart(page);
    HeaderCellStart(page, 0, "", "");
    StyledText(page, TextStyle::Normal, "Tag");
    HeaderCellEnd(page);
    HeaderCellStart(page, 0, "50%", "");
    StyledText(page, TextStyle::Normal, "Uhrzeit");
    HeaderCellEnd(page);
    RowEnd(page);
    RowStart(page);
    CellStart(page, 1, "", "20");
    StyledText(page, TextStyle::Normal, "Montag");
    CellEnd(page);
    CellStart(page, 1, "100", "");
    ImageTag(page, "uhr.gif");
    CellEnd(page);
    RowEnd(page);
    // Text goes to the end of the document, so this must stand after the last RowEnd() and before
    // FootSkeleton().
    if (tableClosed)
        editor.type("</table>\r\n");
    FootSkeleton(page);
    return page.GetText();
}

} // namespace

class TestPageCheck : public QObject {
    Q_OBJECT

private slots:
    void brokenPages_data();
    void brokenPages();
    void everyButtonPageChecksClean();
    void columnsCountCharacters_data();
    void columnsCountCharacters();
    void manyFindingsAreBounded();
    void badInputEndsWithBoundedList_data();
    void badInputEndsWithBoundedList();
    void resultSurvivesTheChildsFormat();
    void truncatedResultIsRefused_data();
    void truncatedResultIsRefused();
    void childServesTheRequest_data();
    void childServesTheRequest();
};

// A row holds only the body; brokenPages() adds the head and, where it applies, the foot. Findings
// are listed in page order, and an empty list means that the checker must stay silent.
void TestPageCheck::brokenPages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("open table") << QByteArray("<table>\r\n<tr><td>a</td></tr>\r\n")
                                << QStringList{
                                       "Zeile 4, Spalte 1: <table> wird nicht geschlossen."};
    // The body has no line end, so no foot is added. The missing end tags of body and html bring
    // no finding, only the open div does.
    QTest::newRow("open div, no end tags at all")
        << QByteArray("<div>a") << QStringList{"Zeile 4, Spalte 1: <div> wird nicht geschlossen."};
    // "Hallo" fills columns 1 to 5 of the second body line, so the picture right behind it starts
    // at column 6 and gets a finding of its own.
    QTest::newRow("picture and text in a table outside a cell")
        << QByteArray("<table><tr><td>a</td></tr>\r\nHallo<img src=\"x.gif\"></table>\r\n")
        << QStringList{"Zeile 5, Spalte 1: Text steht in <table> außerhalb einer Zelle.",
                       "Zeile 5, Spalte 6: <img> steht in <table> außerhalb einer Zelle."};
    // Crossed tags give one finding, placed at the inner one: the p and b tags fill columns 1 to 6
    // and "fett " columns 7 to 11, so the i tag starts at 12.
    QTest::newRow("misnested inline tags")
        << QByteArray("<p><b>fett <i>kursiv</b></i></p>\r\n")
        << QStringList{"Zeile 4, Spalte 12: Falsch verschachtelt: dieses Tag ist noch offen, "
                       "wenn </b> kommt."};
    QTest::newRow("end tag without start")
        << QByteArray("<div>a</span></div>\r\n")
        << QStringList{
               "Zeile 4, Spalte 7: </span> hat kein offenes Gegenstück und wird verworfen."};
    // A wrong level counts as two faults, since the h1 stays open and the h2 end tag closes
    // nothing. The latter starts at column 10, behind 4 characters of tag and 5 of title.
    QTest::newRow("wrong heading end")
        << QByteArray("<h1>Titel</h2>\r\n")
        << QStringList{"Zeile 4, Spalte 1: <h1> wird nicht geschlossen.",
                       "Zeile 4, Spalte 10: </h2> hat kein offenes Gegenstück und wird verworfen."};
    QTest::newRow("second html")
        << QByteArray("<html><p>x</p>\r\n")
        << QStringList{"Zeile 4, Spalte 1: <html> steht hier unerwartet und wird verworfen."};
    // The single finding is placed at the first b tag in column 1, although the second one starts
    // at column 8.
    QTest::newRow("start tag meant as end tag")
        << QByteArray("<b>fett<b> normal\r\n")
        << QStringList{"Zeile 4, Spalte 1: <b> ist wohl als </b> gemeint."};
    QTest::newRow("unknown entity")
        << QByteArray("Preis &euor; 5\r\n")
        << QStringList{"Zeile 4, Spalte 7: &euor ist kein bekanntes Zeichen; ein einzelnes & "
                       "schreibt man &amp;."};
    QTest::newRow("duplicate attribute")
        << QByteArray("<img src=\"a.gif\" src=\"b.gif\">\r\n")
        << QStringList{"Zeile 4, Spalte 1: <img> hat das Attribut src doppelt; Browser nehmen "
                       "das erste."};
    QTest::newRow("unclosed comment")
        << QByteArray("Text\r\n<!-- noch offen\r\n")
        << QStringList{"Zeile 5, Spalte 1: Der Kommentar wird nicht mit --> geschlossen."};
    // Tidy places it where the page ends, after its last character.
    QTest::newRow("page ends inside a tag")
        << QByteArray("<img src=\"x.gif>\r\n")
        << QStringList{"Zeile 6, Spalte 8: Die Seite endet mitten im Tag <img>."};
    // The first end tag closes the inner link and fills columns 44 to 47. The second, at column
    // 48, is left over, and the outer link counts as open.
    QTest::newRow("nested links")
        << QByteArray("<a href=\"a.html\">eins <a href=\"b.html\">zwei</a></a>\r\n")
        << QStringList{"Zeile 4, Spalte 1: <a> wird nicht geschlossen.",
                       "Zeile 4, Spalte 48: </a> hat kein offenes Gegenstück und wird verworfen."};
    // What browsers take in their stride, and what the buttons write on purpose.
    QTest::newRow("deprecated, proprietary, empty, without alt")
        << QByteArray("<center><font "
                      "color=red><tt>x</tt></font></center><marquee>m</marquee><blink>b</blink>"
                      "<p><img src=\"x.gif\"><table width= height=><tr><td "
                      "border=1>c</td></tr></table>\r\n")
        << QStringList{};
    // A second body tag is no fault, unlike a second html tag, because BackgroundTag() writes one
    // behind the head's. Entities without a semicolon, a bare ampersand and left-out end tags of p
    // and li must pass as well.
    QTest::newRow("second body, legacy entities, optional end tags")
        << QByteArray("<body background=\"a.jpg\">&nbsp &amp; R & D<p>a<p>b<ul><li>x</ul>\r\n")
        << QStringList{};
}

void TestPageCheck::brokenPages()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    // A body without a final line end is taken as the end of the page. A new row that needs the
    // foot must therefore end in CR LF.
    const std::string page = kHead + body.toStdString() +
                             (body.endsWith("\r\n") || body.isEmpty() ? kFoot : std::string());
    const PageCheckResult result = CheckPage(page, Encoding::Windows1252);
    QCOMPARE(lines(result), expected);
    QCOMPARE(result.total, std::size_t(expected.size()));
}

void TestPageCheck::everyButtonPageChecksClean()
{
    const PageCheckResult closed = CheckPage(everyButtonPage(true), Encoding::Windows1252);
    QCOMPARE(lines(closed), QStringList{});

    const std::string open = everyButtonPage(false);
    const PageCheckResult result = CheckPage(open, Encoding::Windows1252);
    const std::size_t table = open.find("<table");
    // The place is computed from the page itself, so a change to everyButtonPage() needs no new
    // numbers here. The line is the count of line feeds before the tag, plus one.
    const int line = int(std::count(open.begin(), open.begin() + table, '\n')) + 1;
    // The distance to the last line feed, so a tag right behind one gets column 1. Here the br, p
    // and hr tags stand before the table in the same line with 4 + 3 + 4 characters, which makes
    // it column 12.
    const int column = int(table - open.rfind('\n', table));
    QCOMPARE(lines(result),
             QStringList{QStringLiteral("Zeile %1, Spalte %2: <table> wird nicht geschlossen.")
                             .arg(line)
                             .arg(column)});
}

void TestPageCheck::columnsCountCharacters_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("lineNumber");
    QTest::addColumn<int>("column");

    // A tab counts as one column and does not jump to a tab stop: two tabs, the b tag, the letter
    // and the end tag take 2 + 3 + 1 + 4 = 10 columns.
    QTest::newRow("tabs") << Encoding::Windows1252 << QByteArray("\t\t<b>a</b></span>") << 4 << 11;
    QTest::newRow("Windows-1252 letters")
        << Encoding::Windows1252 << QByteArray("\xe4\xf6\x80 </span>") << 4 << 5;
    // Seven bytes make three characters here; with the blank, four columns come before the end
    // tag.
    QTest::newRow("UTF-8 letters")
        << Encoding::Utf8 << QByteArray("\xc3\xa4\xc3\xb6\xe2\x82\xac </span>") << 4 << 5;
    QTest::newRow("UTF-8 after a tab")
        << Encoding::Utf8 << QByteArray("\t\xc3\xa4\t</span>") << 4 << 4;
    // Each of the two invalid bytes counts as one character; with blank, x and blank that makes
    // five before the end tag.
    QTest::newRow("invalid UTF-8") << Encoding::Utf8 << QByteArray("\xff\xfe x </span>") << 4 << 6;
}

void TestPageCheck::columnsCountCharacters()
{
    QFETCH(Encoding, encoding);
    QFETCH(QByteArray, line);
    QFETCH(int, lineNumber);
    QFETCH(int, column);
    // Lone CR and lone LF end lines as CR LF does.
    const std::string page =
        "<html>\r<head><title>t</title></head>\n<body>\r\n" + line.toStdString() + "\r\n" + kFoot;
    const PageCheckResult result = CheckPage(page, encoding);
    // Must come before the element accesses: QCOMPARE leaves the function on failure, so
    // findings[0] is not read from an empty list.
    QCOMPARE(result.findings.size(), std::size_t(1));
    QCOMPARE(result.findings[0].line, lineNumber);
    QCOMPARE(result.findings[0].column, column);
}

void TestPageCheck::manyFindingsAreBounded()
{
    std::string body;
    for (int i = 0; i < 2500; ++i)
        body += "</span>\r\n";
    // Tidy reports the open table last, though it comes first in the page.
    const PageCheckResult result =
        CheckPage(kHead + "<table>\r\n" + body + kFoot, Encoding::Windows1252);
    QCOMPARE(result.total, std::size_t(2501));
    QCOMPARE(result.findings.size(), kMaxShownFindings);
    // Holds only if the findings are sorted by place before the list is cut; otherwise the table,
    // reported last, would be among those left out.
    QCOMPARE(FindingLine(result.findings.front()),
             std::string("Zeile 4, Spalte 1: <table> wird nicht geschlossen."));
    for (std::size_t i = 1; i < result.findings.size(); ++i)
        QCOMPARE(result.findings[i].line, int(i) + 4);
    QCOMPARE(MoreFindingsLine(result.total - result.findings.size()),
             std::string("… und 1501 weitere Fehler."));
    // A single remaining finding has its own singular wording.
    QCOMPARE(MoreFindingsLine(1), std::string("… und 1 weiterer Fehler."));
}

void TestPageCheck::badInputEndsWithBoundedList_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Encoding>("encoding");

    QByteArray garbage(1 << 20, '\0');
    // A fixed start value gives the same bytes on every run, so a failure can be repeated.
    quint32 state = 12345;
    for (char& c : garbage) {
        state = state * 1103515245u + 12345u;
        // The remainder plus one lies between 1 and 255, so this garbage holds no NUL; a separate
        // row covers that.
        c = char((state >> 16) % 255 + 1);
    }
    QTest::newRow("binary garbage") << garbage << Encoding::Windows1252;
    QTest::newRow("binary garbage as UTF-8") << garbage << Encoding::Utf8;
    // Grows in steps of 25 bytes to at least 1 MiB without any line end, so that the findings lie
    // at very high columns of one line.
    QByteArray line;
    while (line.size() < (1 << 20))
        line += "<td>x</span><b>&bogus;<i>";
    // The literal is split before "ee" because e is a hex digit and would otherwise become part of
    // the escape before it.
    QTest::newRow("bytes that are no UTF-8 in a tag name") << QByteArray("<table><tr></ma\xff\xff"
                                                                         "ee><x\x81\xc3>")
                                                           << Encoding::Windows1252;
    static constexpr char kControls[] =
        "<p>x</i\x7f\x7f><div>a</spAn\x7f\x7f``\0\x05\xb4\x04n></div>&foo; </b></"
        "i></<~img src=a src=b><!-- offen";
    // The length is passed explicitly, since the text holds a NUL that would end it early; minus
    // one leaves out the literal's own terminator.
    QTest::newRow("control characters and NUL in a line")
        << QByteArray(kControls, sizeof kControls - 1) << Encoding::Windows1252;
    QTest::newRow("1 MB single line") << line << Encoding::Windows1252;
    QTest::newRow("2,000 nested <b>") << QByteArray("<b>x").repeated(2000) << Encoding::Windows1252;
}

// Tidy takes long on deeply nested pages; the program ends it after a while (tested with the
// window), so here the nesting stays small enough to finish.
void TestPageCheck::badInputEndsWithBoundedList()
{
    QFETCH(QByteArray, page);
    QFETCH(Encoding, encoding);
    const PageCheckResult result = CheckPage(page.toStdString(), encoding);
    QVERIFY(result.findings.size() <= kMaxShownFindings);
    QVERIFY(result.total >= result.findings.size());
    // A place lies inside the page: a character is at least one byte.
    const QList<QByteArray> lines =
        QByteArray(page).replace("\r\n", "\n").replace('\r', '\n').split('\n');
    for (const PageFinding& finding : result.findings) {
        QVERIFY(finding.line >= 1 && finding.column >= 1);
        QVERIFY(finding.line <= lines.size());
        // The line's size is in bytes, which is an upper bound for its characters. One more is
        // allowed for a place just behind the last character.
        QVERIFY(finding.column <= lines[finding.line - 1].size() + 1);
        // Invalid bytes would turn into replacement characters on decoding and not come back the
        // same, so equality means that the text is valid UTF-8.
        QVERIFY(QString::fromUtf8(finding.text).toUtf8() ==
                QByteArray::fromStdString(finding.text));
        QVERIFY(finding.text.find('\n') == std::string::npos);
    }
    QCOMPARE(DecodeCheckResult(EncodeCheckResult(result)), std::optional(result));
}

void TestPageCheck::resultSurvivesTheChildsFormat()
{
    const PageCheckResult result = CheckPage(
        kHead + "<table>\r\n<div>a</span>&bad; <b>\xe4</i>\r\n" + kFoot, Encoding::Windows1252);
    // Makes sure that the round trip below has several findings to carry.
    QVERIFY(result.findings.size() >= 3);
    QCOMPARE(DecodeCheckResult(EncodeCheckResult(result)), std::optional(result));
    // An empty result comes back as a filled optional, which keeps a page without findings apart
    // from a refused text.
    QCOMPARE(DecodeCheckResult(EncodeCheckResult({})), std::optional(PageCheckResult{}));
}

void TestPageCheck::truncatedResultIsRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    const PageCheckResult result =
        CheckPage(kHead + "<table>\r\n</span>\r\n" + kFoot, Encoding::Windows1252);
    const QByteArray whole = QByteArray::fromStdString(EncodeCheckResult(result));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut in the last line") << whole.chopped(3);
    // The search starts before the final line feed and finds the one ending the line before it,
    // which the added 1 keeps. What remains consists of whole lines, just one too few.
    QTest::newRow("one line missing") << whole.left(whole.lastIndexOf('\n', whole.size() - 2) + 1);
    QTest::newRow("something else") << QByteArray("Usage: program [options]\n");
    // 1001 is one above kMaxShownFindings, which manyFindingsAreBounded() shows to be 2501 - 1501
    // = 1000.
    QTest::newRow("more than shown") << QByteArray("pagoro-seite-pruefen 1 1001\n");
}

void TestPageCheck::truncatedResultIsRefused()
{
    QFETCH(QByteArray, text);
    QVERIFY(!DecodeCheckResult(text.toStdString()));
}

// The child as the program feeds it: the request and the page in one stream, read to its end.
void TestPageCheck::childServesTheRequest_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");
    // "ä" is one character in either encoding: the </span> after it stands in column 2.
    const std::string page = kHead + "\xe4</span>\r\n" + kFoot;
    const std::string utf8Page = kHead + "\xc3\xa4</span>\r\n" + kFoot;
    for (const auto& [name, encoding, text] :
         {std::tuple("Windows-1252", Encoding::Windows1252, page),
          std::tuple("UTF-8", Encoding::Utf8, utf8Page)}) {
        // The expected output comes from the same check run in this process, so these rows compare
        // the transport and not the wording.
        const PageCheckResult result = CheckPage(text, encoding);
        QCOMPARE(result.findings.size(), std::size_t(1));
        QCOMPARE(result.findings[0].column, 2);
        QTest::newRow(name) << QByteArray::fromStdString(PageCheckRequest(encoding) + text) << 0
                            << QByteArray::fromStdString(EncodeCheckResult(result));
    }
    // A request with nothing behind it is a valid empty page and ends with status 0; input without
    // a known request ends with status 2 and no output.
    QTest::newRow("empty page") << QByteArray::fromStdString(PageCheckRequest(Encoding::Utf8)) << 0
                                << QByteArray::fromStdString(EncodeCheckResult({}));
    QTest::newRow("no request") << QByteArray::fromStdString(page) << 2 << QByteArray();
    QTest::newRow("nothing") << QByteArray() << 2 << QByteArray();
    QByteArray unknown = QByteArray::fromStdString(PageCheckRequest(Encoding::Utf8));
    // If the request did not contain "utf8", nothing would be replaced, and the row would fail
    // because the request stayed valid.
    unknown.replace("utf8", "koi8");
    QTest::newRow("unknown encoding")
        << unknown + QByteArray::fromStdString(page) << 2 << QByteArray();
}

void TestPageCheck::childServesTheRequest()
{
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    // Real files are used because ServePageCheck() works on file descriptors.
    QTemporaryFile in;
    QTemporaryFile out;
    QVERIFY(in.open() && out.open());
    QCOMPARE(in.write(input), input.size());
    // The written bytes may still sit in the QFile's buffer, and the position is at the end.
    // Without both steps the descriptor would not deliver the input from its start.
    QVERIFY(in.flush() && in.seek(0));
    QCOMPARE(ServePageCheck(in.handle(), out.handle()), status);
    QVERIFY(out.seek(0));
    QCOMPARE(out.readAll(), output);
}

// The .moc include below is needed because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_APPLESS_MAIN(TestPageCheck)
#include "tst_pagecheck.moc"
