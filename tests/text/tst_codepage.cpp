// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodePage.h"

#include <QtTest>

using namespace pagoro;

namespace {

// Tests the conversions between arriving text, the text shown in a control and the bytes of a
// page. admit fits arriving text to a page's encoding and to a control of many lines or one,
// encode turns a QString into code-page bytes, decode turns them back, and fromUtf8 goes from
// UTF-8 to code-page bytes. Two tests take their cases from the table function named after them
// with _data; the others build their own input. Results are compared exactly or searched for a
// "?", and the tests share no state.
bool noQuestionMark(const std::string& bytes) { return bytes.find('?') == std::string::npos; }

} // namespace

class TestCodePage : public QObject {
    Q_OBJECT

private slots:
    // Each row gives one input and the result for both values of Lines. The two results differ
    // only in rows with line breaks, which a one-line field shows as blanks.
    void admit_data()
    {
        QTest::addColumn<QString>("arriving");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("field");

        // Windows-1252 assigns no character to these five bytes. They are expected to pass as the
        // control characters of the same value, not as references.
        const QString undefined =
            QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D);
        QString codePage;
        // NUL is left out because admit drops it, CR and LF because a field turns them into
        // blanks. So one string serves as input and as both results.
        for (int b = 1; b < 256; ++b)
            if (b != '\r' && b != '\n')
                codePage += codepage::toChar(static_cast<unsigned char>(b));

        QTest::newRow("every character of the code page") << codePage << codePage << codePage;
        QTest::newRow("undefined bytes and no-break space")
            << undefined + QChar(0xA0) << undefined + QChar(0xA0) << undefined + QChar(0xA0);
        QTest::newRow("outside the code page")
            << QStringLiteral("a→Ł≤Ω") << QStringLiteral("a&#8594;&#321;&#8804;&#937;")
            << QStringLiteral("a&#8594;&#321;&#8804;&#937;");
        // In UTF-16 this character is a surrogate pair. It must give one reference with the full
        // value, 0x1F600 = 128512, not one for each half.
        QTest::newRow("beyond the basic plane is one character")
            << QStringLiteral("😀x") << QStringLiteral("&#128512;x") << QStringLiteral("&#128512;x");
        // Byte 0x80 is the euro sign in Windows-1252, so U+0080 has no byte of its own and becomes
        // a reference.
        QTest::newRow("C1 control without a byte")
            << QString(QChar(0x80)) << QStringLiteral("&#128;") << QStringLiteral("&#128;");
        // The letter keeps the high and the low half from forming a pair. Each half then counts as
        // U+FFFD, which is 65533.
        QTest::newRow("lone surrogates")
            << QString(QChar(0xD83D)) + u'a' + QChar(0xDE00) << QStringLiteral("&#65533;a&#65533;")
            << QStringLiteral("&#65533;a&#65533;");
        QTest::newRow("references already typed stay as they are")
            << QStringLiteral("&amp;&#8594;") << QStringLiteral("&amp;&#8594;")
            << QStringLiteral("&amp;&#8594;");
        QTest::newRow("NUL dropped, the rest kept")
            << QStringLiteral("abc") + QChar(0) + QStringLiteral("def") + QChar(0)
            << QStringLiteral("abcdef") << QStringLiteral("abcdef");
        // CR LF, CR and LF stay as they are in the editor, while U+2028, U+2029 and U+0085 become
        // LF there. In a field each break is one blank, and CR LF counts as one break.
        QTest::newRow("line breaks")
            << QStringLiteral("eins\r\nzwei\rdrei\nvier\u2028f\u00fcnf\u2029sechs\u0085sieben")
            << QStringLiteral("eins\r\nzwei\rdrei\nvier\nf\u00fcnf\nsechs\nsieben")
            << QStringLiteral("eins zwei drei vier f\u00fcnf sechs sieben");
        // The six characters are read as CR, CR LF, LF, CR LF: four breaks, hence four blanks.
        QTest::newRow("break runs keep their count")
            << QStringLiteral("a\r\r\n\n\r\nb") << QStringLiteral("a\r\r\n\n\r\nb")
            << QStringLiteral("a    b");
        QTest::newRow("break at the end")
            << QStringLiteral("a\r") << QStringLiteral("a\r") << QStringLiteral("a ");
        QTest::newRow("tab kept") << QStringLiteral("a\tb") << QStringLiteral("a\tb")
                                  << QStringLiteral("a\tb");
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void admit()
    {
        QFETCH(QString, arriving);
        QFETCH(QString, editor);
        QFETCH(QString, field);
        QCOMPARE(codepage::admit(arriving, codepage::Lines::Many), editor);
        QCOMPARE(codepage::admit(arriving, codepage::Lines::One), field);
        // What was admitted is saved byte for byte.
        const QString shown = codepage::admit(arriving, codepage::Lines::One);
        // References are plain ASCII by now, so they come back as the same text and not as the
        // characters they stand for.
        QCOMPARE(codepage::decode(codepage::encode(shown)), shown);
    }

    // A UTF-8 page takes every character as it is; only NUL, lone surrogates and the line
    // breaks change.
    void admitIntoAUtf8Page()
    {
        // The lone high surrogate becomes the character U+FFFD itself here, not a reference, and
        // U+0080 stays because UTF-8 can hold it.
        const QString arriving = QStringLiteral("a\u2192\u0141\U0001F600\u0080\u2028b") + QChar(0) +
                                 QChar(0xD83D) + QStringLiteral("\r\n\u0085");
        QCOMPARE(codepage::admit(arriving, codepage::Lines::Many, Encoding::Utf8),
                 QStringLiteral("a\u2192\u0141\U0001F600\u0080\nb\uFFFD\r\n\n"));
        QCOMPARE(codepage::admit(arriving, codepage::Lines::One, Encoding::Utf8),
                 QStringLiteral("a\u2192\u0141\U0001F600\u0080 b\uFFFD  "));
    }

    // A page of another encoding takes ASCII only: everything else is a character reference,
    // Windows-1252's characters too.
    void admitIntoAPageOfAnotherEncoding()
    {
        // The u umlaut and the euro sign have bytes in Windows-1252 but must still become 252 and
        // 8364 here. Tab and tilde show that ASCII passes unchanged.
        const QString arriving = QStringLiteral("a\u00fc\u20ac\u2192\U0001F600\u0080\u2028b") +
                                 QChar(0) + QChar(0xD83D) + QStringLiteral("\r\n\u0085\t~");
        QCOMPARE(codepage::admit(arriving, codepage::Lines::Many, Encoding::Other),
                 QStringLiteral("a&#252;&#8364;&#8594;&#128512;&#128;\nb&#65533;\r\n\n\t~"));
        QCOMPARE(codepage::admit(arriving, codepage::Lines::One, Encoding::Other),
                 QStringLiteral("a&#252;&#8364;&#8594;&#128512;&#128; b&#65533;  \t~"));
        QCOMPARE(
            codepage::admit(QStringLiteral("plain <p>"), codepage::Lines::Many, Encoding::Other),
            QStringLiteral("plain <p>"));
    }

    // No character of any class, nor any malformed byte, is ever written as "?": not as it
    // arrives (admit), not from a widget's text (encode), not from the page editor's UTF-8
    // (fromUtf8).
    void noQuestionMarkForAnyCharacter()
    {
        QString every;
        std::string everyUtf8;
        for (char32_t c = 1; c <= 0x10FFFF; ++c) {
            // A real question mark would defeat the search for "?", and surrogates are no
            // characters by themselves.
            if (c == u'?' || (c >= 0xD800 && c <= 0xDFFF))
                continue;
            every.append(QString::fromUcs4(&c, 1));
        }
        everyUtf8 = every.toStdString();
        const QString loneSurrogates = QString(QChar(0xD800)) + QChar(0xDBFF) + QChar(0xDC00);

        for (const auto lines : {codepage::Lines::Many, codepage::Lines::One}) {
            QVERIFY(!codepage::admit(every, lines).contains(u'?'));
            QVERIFY(noQuestionMark(codepage::encode(codepage::admit(every, lines))));
        }
        // Here encode gets the text without admit before it, so it has to write the references
        // itself.
        QVERIFY(noQuestionMark(codepage::encode(every)));
        QVERIFY(noQuestionMark(codepage::encode(loneSurrogates)));
        QVERIFY(noQuestionMark(codepage::fromUtf8(everyUtf8)));

        // Each character outside the code page is its reference; each one inside its byte.
        for (const char32_t c :
             {char32_t(0x2192), char32_t(0x1F600), char32_t(0x80), char32_t(0xFFFF)}) {
            // The reference is decimal: 0x2192 gives "&#8594;".
            const std::string reference = "&#" + std::to_string(c) + ";";
            const QString text = QString::fromUcs4(&c, 1);
            QCOMPARE(codepage::encode(text), reference);
            QCOMPARE(codepage::fromUtf8(text.toStdString()), reference);
        }
        // Three UTF-8 bytes for the euro sign become 0x80, and two for the u umlaut become 0xFC.
        QCOMPARE(codepage::fromUtf8("\xe2\x82\xac\xc3\xbc"), std::string("\x80\xfc"));
    }

    // Bytes that are no valid UTF-8 keep their value, one by one.
    void malformedUtf8KeepsItsBytes_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        // In rising order no lead byte is followed by a continuation byte, so no two neighbours
        // form a valid sequence.
        QByteArray stray;
        for (int b = 0x80; b < 0x100; ++b)
            stray += char(b);
        QTest::newRow("every high byte alone") << stray;
        // The first sequence is cut off by a blank, the second by the end of the input.
        QTest::newRow("truncated sequences") << QByteArray("a\xe2\x82 \xf0\x9f\x98");
        // Both are longer spellings of "/", which UTF-8 allows only as the single byte 0x2F.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf\xe0\x80\xaf");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
        // Decoded by the bit pattern alone, this would be U+110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
    }

    void malformedUtf8KeepsItsBytes()
    {
        QFETCH(QByteArray, utf8);
        QCOMPARE(codepage::fromUtf8(utf8.toStdString()), utf8.toStdString());
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestCodePage)
#include "tst_codepage.moc"
