// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppError.h"
#include "Markup.h"
#include "MemoryEditor.h"

#include <QtTest>

#include <climits>
#include <functional>
#include <vector>

using namespace pagoro;

namespace {

// Checks, byte for byte, which HTML pieces the markup functions append to a document. A table
// pairs each call with its expected text; pieces() picks entries from it by index and sequences()
// by name. Each test builds its own MemoryEditor with a DocumentBuffer over it, so typed and
// appended text land in the same document and nothing carries over between rows. The remaining
// tests limit the editor's capacity and check what is left once an append no longer fits.
struct Command {
    // Doubles as a lookup key: sequences_data() names its steps by it, so an entry renamed here
    // must be renamed there too.
    const char* name;
    std::function<void(DocumentBuffer&)> run;
    std::string piece; // what it appends to an empty document
};

// Built at the first call and kept from then on, so the references that the tests hold to its
// entries stay valid.
const std::vector<Command>& commands()
{
    // Arguments go into the tags verbatim: one title keeps its outer blanks, ampersand and quote,
    // and an empty size leaves nothing behind "width=". INT_MIN and INT_MAX pin that numbers are
    // written in full with their sign. Pieces ending in CR LF finish their line; those without it,
    // such as br or the closing td, let the next piece go on in the same line.
    static const std::vector<Command> all = {
        {"HeadSkeleton Noname", [](auto& d) { HeadSkeleton(d, "Noname"); },
         "<html>\r\n<head><title>Noname</title></head>\r\n<body>\r\n"},
        {"HeadSkeleton empty", [](auto& d) { HeadSkeleton(d, ""); },
         "<html>\r\n<head><title></title></head>\r\n<body>\r\n"},
        {"HeadSkeleton blanks and markup", [](auto& d) { HeadSkeleton(d, "  <a&\"b>  "); },
         "<html>\r\n<head><title>  <a&\"b>  </title></head>\r\n<body>\r\n"},
        {"FootSkeleton", [](auto& d) { FootSkeleton(d); }, "</body>\r\n</html>"},
        {"LineBreakTag", [](auto& d) { LineBreakTag(d); }, "<br>"},
        {"ParagraphTag", [](auto& d) { ParagraphTag(d); }, "<p>"},
        {"RuleTag", [](auto& d) { RuleTag(d); }, "<hr>"},
        {"CellEnd", [](auto& d) { CellEnd(d); }, "</td>"},
        {"HeaderCellEnd", [](auto& d) { HeaderCellEnd(d); }, "</th>"},
        {"RowStart", [](auto& d) { RowStart(d); }, "<tr>\r\n"},
        {"RowEnd", [](auto& d) { RowEnd(d); }, "</tr>\r\n"},
        {"StyledText normal", [](auto& d) { StyledText(d, TextStyle::Normal, "eins\r\nzwei"); },
         "<tt>eins\r\nzwei</tt>\r\n"},
        {"StyledText large", [](auto& d) { StyledText(d, TextStyle::LargeHeading, "T"); },
         "<h1>T</h1>\r\n"},
        {"StyledText small", [](auto& d) { StyledText(d, TextStyle::SmallHeading, "T"); },
         "<h4>T</h4>\r\n"},
        {"StyledText empty", [](auto& d) { StyledText(d, TextStyle::Normal, ""); },
         "<tt></tt>\r\n"},
        {"StyledText ending in a break", [](auto& d) { StyledText(d, TextStyle::Normal, "a\r\n"); },
         "<tt>a\r\n</tt>\r\n"},
        {"Emphasis bold", [](auto& d) { Emphasis(d, true, "x"); }, "<b>x</b>"},
        {"Emphasis italic empty", [](auto& d) { Emphasis(d, false, ""); }, "<i></i>"},
        {"ImageTag", [](auto& d) { ImageTag(d, "p.gif"); }, "<img src=\"p.gif\">\r\n"},
        {"ImageTag empty", [](auto& d) { ImageTag(d, ""); }, "<img src=\"\">\r\n"},
        {"BackgroundTag", [](auto& d) { BackgroundTag(d, "b.jpg"); },
         "<body background=\"b.jpg\">\r\n"},
        {"TextLink", [](auto& d) { TextLink(d, "Hier", "a\"b.html"); },
         "<a href=\"a\"b.html\">Hier</a>\r\n"},
        {"TextLink empty", [](auto& d) { TextLink(d, "", ""); }, "<a href=\"\"></a>\r\n"},
        {"ImageLink", [](auto& d) { ImageLink(d, "x.html", "*.jpg;*.gif"); },
         "<a href=\"x.html\"><img src=\"*.jpg;*.gif\"></a>\r\n"},
        {"TableStart", [](auto& d) { TableStart(d, 1, "50", "100"); },
         "<table border=1 width=50 height=100>\r\n"},
        {"TableStart empty sizes", [](auto& d) { TableStart(d, 0, "", ""); },
         "<table border=0 width= height=>\r\n"},
        {"CellStart negative", [](auto& d) { CellStart(d, -2, " 7", "&"); },
         "<td border=-2 width= 7 height=&>\r\n"},
        {"HeaderCellStart extremes", [](auto& d) { HeaderCellStart(d, INT_MIN, "", ""); },
         "<th border=-2147483648 width= height=>\r\n"},
        {"Marquee", [](auto& d) { Marquee(d, 5, 5, "Hallo"); },
         "<marquee scrollamount=5 scrolldelay=5>Hallo</marquee>\r\n"},
        {"Marquee extremes", [](auto& d) { Marquee(d, INT_MAX, INT_MIN, ""); },
         "<marquee scrollamount=2147483647 scrolldelay=-2147483648></marquee>\r\n"},
    };
    return all;
}

} // namespace

class TestMarkup : public QObject {
    Q_OBJECT

private slots:
    void pieces_data()
    {
        // Rows carry the entry's index, because a column needs a type known to Qt's meta-type
        // system and Command is not registered there.
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("typed");
        for (int i = 0; i < int(commands().size()); ++i) {
            const char* name = commands()[size_t(i)].name;
            QTest::addRow("%s on an empty document", name) << i << QByteArray();
            // "abc" has no line end, so this row shows that a piece goes directly behind existing
            // text, with no break put in between.
            QTest::addRow("%s after typed text", name) << i << QByteArray("abc");
        }
    }

    void pieces()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, typed);
        const Command& c = commands()[size_t(command)];
        MemoryEditor editor;
        DocumentBuffer buffer(editor);
        // The buffer exists before the text is typed, so the comparison also shows that GetText()
        // returns the editor's current content.
        editor.type(typed.toStdString());
        c.run(buffer);
        QCOMPARE(buffer.GetText(), typed.toStdString() + c.piece);
    }

    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("raw tags then a row share one line")
            << QStringList{"LineBreakTag", "ParagraphTag", "RowStart"}
            << QByteArray("<br><p><tr>\r\n");
        QTest::newRow("raw tag starts the new line")
            << QStringList{"RowStart", "LineBreakTag"} << QByteArray("<tr>\r\n<br>");
        QTest::newRow("row continues the closing html line")
            << QStringList{"FootSkeleton", "RowStart"} << QByteArray("</body>\r\n</html><tr>\r\n");
        QTest::newRow("picture continues an emphasised piece")
            << QStringList{"Emphasis bold", "ImageTag"}
            << QByteArray("<b>x</b><img src=\"p.gif\">\r\n");
    }

    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, expected);
        MemoryEditor editor;
        DocumentBuffer buffer(editor);
        // Runs the steps in their order. A misspelt step matches no entry and appends nothing,
        // which shows up only in the final comparison.
        for (const QString& step : steps) {
            for (const Command& c : commands())
                if (step == QLatin1String(c.name))
                    c.run(buffer);
        }
        QCOMPARE(buffer.GetText(), expected.toStdString());
    }

    // With the title "T" the head's lines take 8, 31 and 8 bytes. A capacity of 20 holds the first
    // line but not the 39 bytes of two; 45 holds 39 but not 47, although the body tag without its
    // line end would just fit.
    void failedAppendKeepsWhatCameBefore_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QByteArray>("left");
        QTest::newRow("second line of the head refused") << 20 << QByteArray("<html>\r\n");
        QTest::newRow("third line of the head refused")
            << 45 << QByteArray("<html>\r\n<head><title>T</title></head>\r\n");
    }

    void failedAppendKeepsWhatCameBefore()
    {
        QFETCH(int, capacity);
        QFETCH(QByteArray, left);
        MemoryEditor editor{size_t(capacity)};
        DocumentBuffer buffer(editor);
        QVERIFY_THROWS_EXCEPTION(AppError, HeadSkeleton(buffer, "T"));
        // Lines appended before the exception stay, and the refused line leaves no part of itself
        // behind.
        QCOMPARE(buffer.GetText(), left.toStdString());
    }

    void footKeepsItsFirstLineWhenTheSecondIsRefused()
    {
        // The closing body tag with its line end takes 9 of the 10 bytes, so the 7 bytes of the
        // closing html tag no longer fit.
        MemoryEditor editor(10);
        DocumentBuffer buffer(editor);
        QVERIFY_THROWS_EXCEPTION(AppError, FootSkeleton(buffer));
        QCOMPARE(buffer.GetText(), std::string("</body>\r\n"));
    }

    void rawTagsNeverFail()
    {
        // Even the shortest of these tags, the p tag, needs 3 bytes. Unlike the skeletons, these
        // functions drop what does not fit without throwing; an exception that escaped would fail
        // the test.
        MemoryEditor editor(2);
        DocumentBuffer buffer(editor);
        LineBreakTag(buffer);
        ParagraphTag(buffer);
        RuleTag(buffer);
        CellEnd(buffer);
        HeaderCellEnd(buffer);
        QCOMPARE(buffer.GetText(), std::string());
    }
};

// Runs the tests without a QCoreApplication, so a test added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestMarkup)
#include "tst_markup.moc"
