// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodePage.h"
#include "Memo.h"

#include <QScrollBar>
#include <QtTest>

using namespace pagoro;

namespace {

std::string bytes(const QByteArray& a) { return std::string(a.constData(), size_t(a.size())); }

std::string everyByteButBreaksAndNul()
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            all += char(b);
    return all;
}

// What the widget shows, read back as the user's edits are: from the document, not the cache.
std::string readFromWidget(const Memo& memo)
{
    return codepage::encode(memo.document()->toRawText());
}

} // namespace

class TestMemo : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        memo = std::make_unique<Memo>();
        memo->show();
        memo->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(memo.get()));
    }

    void everyByteRoundTrips()
    {
        const std::string all = everyByteButBreaksAndNul() + "\r\nx\r\n";
        QVERIFY(memo->replaceText(all));
        QCOMPARE(memo->text(), all);
        QCOMPARE(readFromWidget(*memo), all);
    }

    void replacements_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("append") << QByteArray("a\r\nb") << QByteArray("a\r\nb<br>\r\n")
                                << QByteArray("a\r\nb<br>\r\n");
        QTest::newRow("append after a final break")
            << QByteArray("a\r\n") << QByteArray("a\r\n<p>") << QByteArray("a\r\n<p>");
        QTest::newRow("different text")
            << QByteArray("abc") << QByteArray("xbc\r\n") << QByteArray("xbc\r\n");
        QTest::newRow("shorter text") << QByteArray("abc") << QByteArray("ab") << QByteArray("ab");
        QTest::newRow("NUL ends the text")
            << QByteArray("a") << QByteArray("ab\0cd", 5) << QByteArray("ab");
        QTest::newRow("lone breaks read back as CR LF")
            << QByteArray("a") << QByteArray("a\nb\rc") << QByteArray("a\r\nb\r\nc");
        QTest::newRow("no-break space kept")
            << QByteArray("a") << QByteArray("a\xa0") << QByteArray("a\xa0");
    }

    void replacements()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QByteArray, expected);
        QVERIFY(memo->replaceText(bytes(first)));
        QVERIFY(memo->replaceText(bytes(second)));
        QCOMPARE(memo->text(), bytes(expected));
        QCOMPARE(readFromWidget(*memo), bytes(expected));
    }

    void appendIsOneUndoStepAndShowsTheEnd()
    {
        std::string text;
        for (int i = 0; i < 500; ++i)
            text += "line\r\n";
        QVERIFY(memo->replaceText(text));
        memo->moveCursor(QTextCursor::Start);
        QVERIFY(memo->replaceText(text + "<tr>\r\n"));
        QVERIFY(memo->verticalScrollBar()->value() > 0);
        QCOMPARE(memo->textCursor().position(), memo->document()->characterCount() - 1);
        memo->undo();
        QCOMPARE(readFromWidget(*memo), text);
        QCOMPARE(memo->text(), text);
    }

    void refusedTextKeepsTheOldOne()
    {
        memo->setCapacity(5);
        QVERIFY(memo->replaceText("abc"));
        QVERIFY(!memo->replaceText("abcdef"));
        QCOMPARE(memo->text(), std::string("abc"));
        QVERIFY(memo->replaceText("abcde"));
        QVERIFY(memo->replaceText(std::string("abcdef\0g", 8).substr(0, 5)));
    }

    void typingReadsBackAsCodePageBytes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("umlauts and euro") << QStringLiteral("Grüße €")
                                          << QByteArray("Gr\xfc\xdf"
                                                        "e \x80");
        QTest::newRow("outside the code page") << QStringLiteral("ł✓") << QByteArray("??");
        QTest::newRow("outside the basic plane") << QStringLiteral("a😀b") << QByteArray("a?b");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QByteArray("a\tb");
    }

    void typingReadsBackAsCodePageBytes()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, expected);
        QVERIFY(memo->replaceText("x"));
        memo->moveCursor(QTextCursor::End);
        memo->insertPlainText(typed);
        QCOMPARE(memo->text(), "x" + bytes(expected));
    }

    void enterAndShiftEnterTypeLineBreaks()
    {
        QTest::keyClicks(memo.get(), "a");
        QTest::keyClick(memo.get(), Qt::Key_Return);
        QTest::keyClicks(memo.get(), "b");
        QTest::keyClick(memo.get(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(memo.get(), "c");
        QCOMPARE(memo->text(), std::string("a\r\nb\r\nc"));
    }

    void typedTextIsExtendedByAnAppend()
    {
        QVERIFY(memo->replaceText("<p>"));
        memo->moveCursor(QTextCursor::Start);
        QTest::keyClicks(memo.get(), "abc");
        QVERIFY(memo->replaceText("abc<p><br>"));
        QCOMPARE(readFromWidget(*memo), std::string("abc<p><br>"));
    }

private:
    std::unique_ptr<Memo> memo;
};

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
