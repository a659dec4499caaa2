// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppError.h"
#include "DocumentBuffer.h"
#include "MemoryEditor.h"

#include <QtTest>

using namespace pagoro;

namespace {

std::string bytes(const QByteArray& a) { return std::string(a.constData(), size_t(a.size())); }

} // namespace

class TestDocumentBuffer : public QObject {
    Q_OBJECT

private slots:
    void normalise_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("CR LF stays") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
        QTest::newRow("lone LF") << QByteArray("a\nb") << QByteArray("a\r\nb");
        QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\r\nb");
        QTest::newRow("mixed") << QByteArray("a\nb\rc\r\nd") << QByteArray("a\r\nb\r\nc\r\nd");
        QTest::newRow("LF CR") << QByteArray("\n\r") << QByteArray("\r\n\r\n");
        QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << QByteArray("\r\n\r\n");
        QTest::newRow("lone CR at the end") << QByteArray("x\r") << QByteArray("x\r\n");
        QTest::newRow("NUL inside is copied")
            << QByteArray("a\0\nb", 4) << QByteArray("a\0\r\nb", 5);
    }

    void normalise()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(NormaliseLineBreaks(bytes(input)), bytes(expected));
    }

    void setTextKeepsBytesBeforeNul_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("NUL ends the text") << QByteArray("ab\0cd", 5) << QByteArray("ab");
        QTest::newRow("breaks before NUL normalised")
            << QByteArray("a\nb\0c\n", 6) << QByteArray("a\r\nb");
        QTest::newRow("leading NUL") << QByteArray("\0x", 2) << QByteArray();
    }

    void setTextKeepsBytesBeforeNul()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        MemoryEditor editor;
        DocumentBuffer buffer(editor);
        buffer.SetText(bytes(input));
        QCOMPARE(buffer.GetText(), bytes(expected));
    }

    void setTextOfTheSameTextHandsNothingToTheEditor()
    {
        MemoryEditor editor;
        DocumentBuffer buffer(editor);
        buffer.SetText("a\r\nb");
        const int before = editor.replacements;
        buffer.SetText("a\r\nb");
        buffer.SetText("a\nb"); // equal once normalised
        QCOMPARE(editor.replacements, before);
    }

    void highBytesPassUnchanged()
    {
        std::string all;
        for (int b = 1; b < 256; ++b)
            if (b != '\r' && b != '\n')
                all += char(b);
        MemoryEditor editor;
        DocumentBuffer buffer(editor);
        buffer.SetText(all);
        buffer.AppendRaw("\xe4\xf6\xfc");
        buffer.AppendLine("\xdf");
        buffer.AppendInline("\x80\xff");
        QCOMPARE(buffer.GetText(), all + "\xe4\xf6\xfc\xdf\r\n\x80\xff");
    }

    void appends_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("expected");
        // AppendRaw "<p>", AppendInline "<b>", AppendLine "<tr>", in this order
        QTest::newRow("empty") << QByteArray() << QByteArray("<p><b><tr>\r\n");
        QTest::newRow("piece continues the typed line")
            << QByteArray("abc") << QByteArray("abc<p><b><tr>\r\n");
        QTest::newRow("lone LF kept by the raw append, then normalised")
            << QByteArray("a\nb") << QByteArray("a\r\nb<p><b><tr>\r\n");
    }

    void appends()
    {
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, expected);
        MemoryEditor editor;
        DocumentBuffer buffer(editor);
        editor.type(bytes(typed));
        buffer.AppendRaw("<p>");
        QCOMPARE(buffer.GetText(), bytes(typed) + "<p>");
        buffer.AppendInline("<b>");
        buffer.AppendLine("<tr>");
        QCOMPARE(buffer.GetText(), bytes(expected));
    }

    void rawAppendsAddNoLineBreak()
    {
        MemoryEditor editor;
        DocumentBuffer buffer(editor);
        editor.type("x");
        buffer.AppendRaw("<br>");
        buffer.AppendRaw("<br>");
        QCOMPARE(buffer.GetText(), std::string("x<br><br>"));
        const int before = editor.replacements;
        buffer.AppendRaw("");
        QCOMPARE(editor.replacements, before);
    }

    void refusedAppendsThrowBufferFullAndKeepTheText()
    {
        MemoryEditor editor(6);
        DocumentBuffer buffer(editor);
        buffer.SetText("abcd");
        QVERIFY_THROWS_EXCEPTION(AppError, buffer.AppendLine("x"));
        QVERIFY_THROWS_EXCEPTION(AppError, buffer.AppendInline("xyz"));
        QVERIFY_THROWS_EXCEPTION(AppError, buffer.SetText("1234567"));
        QCOMPARE(buffer.GetText(), std::string("abcd"));
        try {
            buffer.AppendLine("x");
        } catch (const AppError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Text überschreitet Memo-Kapazität"));
        }
    }

    void refusedRawAppendIsSilent()
    {
        MemoryEditor editor(5);
        DocumentBuffer buffer(editor);
        buffer.SetText("abc");
        buffer.AppendRaw("<br>");
        QCOMPARE(buffer.GetText(), std::string("abc"));
    }

    void clearAlwaysEmpties()
    {
        MemoryEditor editor;
        DocumentBuffer buffer(editor);
        buffer.Clear();
        QCOMPARE(buffer.GetText(), std::string());
        buffer.SetText("a\r\nb");
        buffer.Clear();
        QCOMPARE(buffer.GetText(), std::string());
    }
};

QTEST_APPLESS_MAIN(TestDocumentBuffer)
#include "tst_documentbuffer.moc"
