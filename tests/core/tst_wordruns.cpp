// SPDX-License-Identifier: GPL-3.0-or-later
#include "WordRuns.h"

#include <QtTest>

#include <string>
#include <vector>

using namespace pagoro;

namespace {

// Sizes the buffer before the call, because SplitIntoWordRuns writes through a bare pointer: one
// byte of result for each byte of text. The end-of-text argument keeps its default here, so
// cutEndIsNoText calls the splitter itself.
std::vector<unsigned char> split(std::string_view text, bool otherWord = false)
{
    std::vector<unsigned char> parts(text.size());
    SplitIntoWordRuns(text, otherWord, parts.data());
    return parts;
}

// One letter a byte: x text, T tag, A attribute, V value, C comment, E entity, R raw text.
QByteArray letters(const std::vector<unsigned char>& parts)
{
    QByteArray shown;
    // The word flag shares the byte with the part, so it is masked off first; left in, it would
    // spoil the index. The letters must stand in the numeric order of the parts.
    for (const unsigned char part : parts)
        shown += "xTAVCER"[part & ~kOtherWord];
    return shown;
}

QByteArray words(const std::vector<unsigned char>& parts)
{
    QByteArray shown;
    for (const unsigned char part : parts)
        shown += part & kOtherWord ? '1' : '0';
    return shown;
}

} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name plus
// _data. QFETCH finds a column by name and type, so both must match the addColumn call.
class TestWordRuns : public QObject {
    Q_OBJECT

private slots:
    void parts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("words") << QByteArray("ab cd") << QByteArray("xxxxx");
        // The quotes count as value, while the equals sign, the blanks and the angle brackets
        // count as tag: "x" with its quotes gives VVV, the bare 1 a single V.
        QTest::newRow("attributes")
            << QByteArray("<a href=\"x\" b=1>t") << QByteArray("TTTAAAATVVVTATVTx");
        QTest::newRow("blanks round the equals sign")
            << QByteArray("<a x = 'y'>") << QByteArray("TTTATTTVVVT");
        QTest::newRow("end tag and empty tag")
            << QByteArray("</p><br />") << QByteArray("TTTTTTTTTT");
        QTest::newRow("comment holding a tag")
            << QByteArray("a<!-- <b> -->c") << QByteArray("xCCCCCCCCCCCCx");
        QTest::newRow("comment closed right after its opening")
            << QByteArray("<!---->x") << QByteArray("CCCCCCCx");
        QTest::newRow("entities") << QByteArray("&amp; & x &#228;")
                                  << QByteArray("EEEEExxxxxEEEEEE");
        // The reference ends after its name, so the blank is text again: four E, then two x.
        QTest::newRow("entity without semicolon") << QByteArray("&amp x") << QByteArray("EEEExx");
        QTest::newRow("less-than in text") << QByteArray("a < b <") << QByteArray("xxxxxxx");
        QTest::newRow("tag over two lines")
            << QByteArray("<td\r\nwidth=9>") << QByteArray("TTTTTAAAAATVT");
        // Parts are counted in bytes, not characters: ö and ß take two each, so Größe gives seven
        // x.
        QTest::newRow("umlauts in UTF-8")
            << QByteArray("<b>Größe</b>") << QByteArray("TTTxxxxxxxTTTT");
        // What the browser's tokenizer reads otherwise than markup's look suggests.
        QTest::newRow("script text holds no tags") << QByteArray("<script>a<b>&amp;</script>x")
                                                   << QByteArray("TTTTTTTTRRRRRRRRRTTTTTTTTTx");
        QTest::newRow("title text holds references")
            << QByteArray("<title>&amp;<b></title>") << QByteArray("TTTTTTTEEEEERRRTTTTTTTT");
        QTest::newRow("> in a quoted value")
            << QByteArray("<a b='>'>x") << QByteArray("TTTATVVVTx");
        QTest::newRow("XML declaration is a comment")
            << QByteArray("<?xml?>x") << QByteArray("CCCCCCCx");
        QTest::newRow("no such entity") << QByteArray("&x; &euor;") << QByteArray("xxxxxxxxxx");
        // The name ends at the last letter that still makes a known entity: &copy is E, 2024 is
        // text.
        QTest::newRow("legacy entity in a word")
            << QByteArray("&copy2024") << QByteArray("EEEEExxxx");
    }
    void parts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(letters(split(text.toStdString())), expected);
    }

    // The editor colours the text it shows, cut from the page: what may still become markup as
    // the page goes on is not text, so that the next colouring starts before it.
    void cutEndIsNoText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        // The same lone < at the end is text in the "less-than in text" row above, where the text
        // counts as complete.
        QTest::newRow("<") << QByteArray("a <") << QByteArray("xxT");
        QTest::newRow("tag name") << QByteArray("a <ta") << QByteArray("xxTTT");
        QTest::newRow("reference") << QByteArray("a &am") << QByteArray("xxEEE");
        QTest::newRow("comment opening") << QByteArray("a <!-") << QByteArray("xxTTT");
    }
    void cutEndIsNoText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        std::vector<unsigned char> parts(std::size_t(text.size()));
        SplitIntoWordRuns(text.toStdString(), false, parts.data(), TextEnd::Cut);
        QCOMPARE(letters(parts), expected);
    }

    // Every word, with the blank after it, is one run, and neighbouring words alternate.
    void wordsAlternate_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("otherWord");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("words") << QByteArray("ab cd ef") << false << QByteArray("00011100");
        QTest::newRow("starting with the other word")
            << QByteArray("ab cd") << true << QByteArray("11100");
        // Each blank ends a run, so the second blank is a run of its own: 00, 1, 0.
        QTest::newRow("two blanks") << QByteArray("a  b") << false << QByteArray("0010");
        QTest::newRow("tab") << QByteArray("a\tb") << false << QByteArray("001");
        // Only blanks switch the flag, also inside a tag; the > does not. So b=1>x and its blank
        // form one run across the tag's end.
        QTest::newRow("blanks in a tag")
            << QByteArray("<a b=1>x y") << false << QByteArray("0001111110");
    }
    void wordsAlternate()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, otherWord);
        QFETCH(QByteArray, expected);
        QCOMPARE(words(split(text.toStdString(), otherWord)), expected);
    }

    // The editor splits again from any byte after text: that must give what one pass gave.
    void splittingAgainAfterTextGivesTheSame()
    {
        const std::string page =
            "<html><body><h2>Größe &amp; Übersicht</h2><p>Grüße Ihre danke <a href=\"seite.html\" "
            "title='x y'>Sie</a> zu<!-- <p> -- --> Woche &#228; a < b <td width=120\r\nalign=left>"
            "Zelle äöü</td>&nbsp &x</body></html>";
        const std::vector<unsigned char> whole = split(page);
        int restarts = 0;
        // Starts at 1 because a restart needs the byte before it. Restarts also fall between the
        // two bytes of an umlaut.
        for (std::size_t at = 1; at < page.size(); ++at) {
            if ((whole[at - 1] & ~kOtherWord) != static_cast<unsigned char>(MarkupPart::Text))
                continue;
            ++restarts;
            // The flag for the tail's first word comes from the byte before the cut, as a fresh
            // start at false would swap the words in about half the cases.
            const std::vector<unsigned char> tail = split(
                std::string_view(page).substr(at), NextIsOtherWord(whole[at - 1], page[at - 1]));
            QVERIFY2(std::equal(tail.begin(), tail.end(), whole.begin() + long(at)),
                     qPrintable(QStringLiteral("from byte %1").arg(at)));
        }
        // Guards against an empty pass: if hardly any byte were marked as text, the loop would
        // skip nearly all its comparisons and still succeed.
        QVERIFY(restarts > 50);
    }
};

QTEST_GUILESS_MAIN(TestWordRuns)
#include "tst_wordruns.moc"
