// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodePage.h"

#include <QtTest>

using namespace pagoro;

// Checks in what form codepage::admit lets arriving text into the editor and into a single-line
// field. A row of the table gives one arriving text and the two texts expected from it, the first
// for Lines::Many and the second for Lines::One. admit() runs once per row, compares both, then
// takes the one-line result through encode and decode, which must give it back unchanged.
class TestCodePage : public QObject {
    Q_OBJECT

private slots:
    void admit_data()
    {
        QTest::addColumn<QString>("arriving");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("field");

        const QString undefined =
            QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D);
        QString codePage;
        // NUL is left out because it would be dropped, CR and LF because Lines::One turns them
        // into spaces. The remaining characters can therefore serve as the input and as both
        // results.
        for (int b = 1; b < 256; ++b)
            if (b != '\r' && b != '\n')
                codePage += codepage::toChar(static_cast<unsigned char>(b));

        QTest::newRow("every character of the code page") << codePage << codePage << codePage;
        QTest::newRow("undefined bytes and no-break space")
            << undefined + QChar(0xA0) << undefined + QChar(0xA0) << undefined + QChar(0xA0);
        QTest::newRow("outside the code page")
            << QStringLiteral("a→Ł≤Ω") << QStringLiteral("a&#8594;&#321;&#8804;&#937;")
            << QStringLiteral("a&#8594;&#321;&#8804;&#937;");
        // The pair D83D DE00 is one code point, 0x10000 + (0x3D << 10) + 0x200 = 128512, so one
        // reference comes out, not two.
        QTest::newRow("beyond the basic plane is one character")
            << QStringLiteral("😀x") << QStringLiteral("&#128512;x") << QStringLiteral("&#128512;x");
        QTest::newRow("C1 control without a byte")
            << QString(QChar(0x80)) << QStringLiteral("&#128;") << QStringLiteral("&#128;");
        // Half a pair has no code point to refer to, so either half becomes 65533, the replacement
        // character.
        QTest::newRow("lone surrogates")
            << QString(QChar(0xD83D)) + u'a' + QChar(0xDE00) << QStringLiteral("&#65533;a&#65533;")
            << QStringLiteral("&#65533;a&#65533;");
        QTest::newRow("references already typed stay as they are")
            << QStringLiteral("&amp;&#8594;") << QStringLiteral("&amp;&#8594;")
            << QStringLiteral("&amp;&#8594;");
        QTest::newRow("NUL dropped, the rest kept")
            << QStringLiteral("abc") + QChar(0) + QStringLiteral("def") + QChar(0)
            << QStringLiteral("abcdef") << QStringLiteral("abcdef");
        QTest::newRow("line breaks")
            << QStringLiteral("eins\r\nzwei\rdrei\nvier\u2028f\u00fcnf\u2029sechs")
            << QStringLiteral("eins\r\nzwei\rdrei\nvier\u2028f\u00fcnf\u2029sechs")
            << QStringLiteral("eins zwei drei vier f\u00fcnf sechs");
        // CR, CR LF, LF and CR LF make four breaks, since a CR LF pair counts once; the field gets
        // four spaces.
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
        // The field's form is the one checked here, as its breaks have already become spaces.
        QCOMPARE(codepage::decode(codepage::encode(shown)), shown);
    }
};

QTEST_MAIN(TestCodePage)
#include "tst_codepage.moc"
