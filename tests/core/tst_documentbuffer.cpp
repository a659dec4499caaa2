// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppError.h"
#include "DocumentBuffer.h"
#include "MemoryEditor.h"

#include <QtTest>

using namespace pagoro;

namespace {

// Drives a text buffer over an in-memory editor and checks what comes back byte for byte: line
// breaks made CR LF, text cut at the first NUL, pieces appended, and the encoding chosen when a
// page is opened or edited. The tests act as the user through the editor's own type and
// replaceText, as the program through the buffer, and read the result with GetText. Rows hold byte
// arrays, which can carry NUL, and are turned into strings for the buffer. Each test makes its own
// objects, so none relies on another having run.
std::string bytes(const QByteArray& a) { return std::string(a.constData(), size_t(a.size())); }

// The text's UTF-16 code units in one byte order; a lone surrogate stays as it is.
std::string utf16(const QString& text, bool bigEndian)
{
    std::string out;
    for (const QChar c : text) {
        // Splitting single code units instead of converting the string leaves surrogates alone.
        // U+20AC gives high 0x20 and low 0xAC: 20 AC in big endian order, AC 20 in little endian.
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests; one with the suffix _data supplies the rows for the
// slot of the same name, so a pair has to be renamed together.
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
        // LF CR is no pair: the LF ends one line and the CR another. In the next row the first CR
        // stands alone and the second pairs with the LF.
        QTest::newRow("LF CR") << QByteArray("\n\r") << QByteArray("\r\n\r\n");
        QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << QByteArray("\r\n\r\n");
        QTest::newRow("lone CR at the end") << QByteArray("x\r") << QByteArray("x\r\n");
        QTest::newRow("CR LF across lines")
            << QByteArray("\r\n\r\n\n\r\r\nab\r") << QByteArray("\r\n\r\n\r\n\r\n\r\nab\r\n");
        // The lengths are given because a byte array built from a bare literal stops at the first
        // NUL. Four bytes go in and five come out, the lone LF having gained a CR.
        QTest::newRow("NUL inside is copied")
            << QByteArray("a\0\nb", 4) << QByteArray("a\0\r\nb", 5);
    }

    // Whole, and cut into slices of every size: a CR at the end of a slice waits for the next.
    void normalise()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(NormaliseLineBreaks(bytes(input)), bytes(expected));
        const std::string whole = bytes(input);
        // Size 1 parts every CR LF, and the largest size hands over the whole input in one piece.
        // Empty input skips the loop.
        for (std::size_t size = 1; size <= whole.size(); ++size) {
            LineBreakNormaliser normaliser;
            std::string out;
            for (std::size_t at = 0; at < whole.size(); at += size) {
                normaliser.Add(std::string_view(whole).substr(at, size), out);
                // The empty piece must not release a CR that is being held back. With "a\r\nb" in
                // slices of two, "a\r" comes first, then nothing, then "\nb", and the result must
                // still have one break.
                normaliser.Add({}, out);
            }
            normaliser.End(out);
            QCOMPARE(out, bytes(expected));
        }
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
        // Counted after the first SetText has filled the editor. The two calls below must not
        // raise it, so the buffer has to compare the normalised text.
        const int before = editor.replacements;
        buffer.SetText("a\r\nb");
        buffer.SetText("a\nb"); // equal once normalised
        QCOMPARE(editor.replacements, before);
    }

    void highBytesPassUnchanged()
    {
        std::string all;
        // Leaves out 0, which would end the text, and CR and LF, which would be rewritten; the
        // other 253 values must pass untouched.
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
        // Typing goes straight into the editor, past the buffer's normalising, so a lone LF can
        // stand there. The check after AppendRaw expects it unchanged, the one at the end expects
        // CR LF.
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
        // With room for six bytes, each refused call would need seven: "abcd" and "x" with its CR
        // LF, "abcd" and "xyz", or the seven digits. The text is compared afterwards because a
        // refusal may not leave part of a piece behind.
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
        // Three bytes and four more pass the limit of five. Unlike the other appends this one must
        // not throw, and no part of the piece may go in.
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

    void encodingOfAnOpenedPage_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("encoding");
        const int cp1252 = int(Encoding::Windows1252), utf8 = int(Encoding::Utf8),
                  other = int(Encoding::Other);
        // The declaration put behind this is 20 bytes long. After 1000 blanks it ends at byte
        // 1020, inside the 1024 searched; after 2000 it starts beyond them, and the ASCII page
        // falls back to Windows-1252.
        const QByteArray pad(1000, ' ');
        QTest::newRow("empty") << QByteArray() << cp1252;
        QTest::newRow("ASCII") << QByteArray("<p>Hallo</p>") << cp1252;
        // The literal is split because a hex escape takes in every hex digit that follows: without
        // the split the letter e would become part of \xdf.
        QTest::newRow("Windows-1252 umlauts and euro") << QByteArray("Gr\xfc\xdf"
                                                                     "e \x80")
                                                       << cp1252;
        QTest::newRow("UTF-8 umlauts, no declaration") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                                     "e")
                                                       << utf8;
        QTest::newRow("UTF-8 with one stray byte") << QByteArray("\xc3\xbc \xfc") << cp1252;
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf"
                                                       "abc")
                                         << utf8;
        QTest::newRow("byte order mark beats a declaration")
            << QByteArray("\xef\xbb\xbf<meta charset=windows-1252>") << utf8;
        QTest::newRow("meta charset")
            << QByteArray("<head><meta charset=\"utf-8\"></head>") << utf8;
        QTest::newRow("meta charset, capitals, single quotes, blanks")
            << QByteArray("<HEAD><META CharSet = 'UTF-8' ></HEAD>") << utf8;
        QTest::newRow("meta charset unquoted alias") << QByteArray("<meta charset=utf8>") << utf8;
        // The lone \xfc is no valid UTF-8, so these rows come out as Utf8 through the label, not
        // through the bytes.
        for (const char* label :
             {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"})
            QTest::addRow("UTF-8 label %s", label)
                << QByteArray("<meta charset=") + label + "><p>\xfc" << utf8;
        QTest::newRow("http-equiv")
            << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=utf-8\">")
            << utf8;
        // \xc3\xbc is valid UTF-8 and would count as such without a declaration; here the declared
        // name has to win.
        QTest::newRow("declared Windows-1252 with UTF-8 bytes")
            << QByteArray("<meta charset=\"windows-1252\">\xc3\xbc") << cp1252;
        QTest::newRow("declared ISO-8859-1 with UTF-8 bytes")
            << QByteArray("<meta charset=iso-8859-1>\xc3\xbc") << cp1252;
        QTest::newRow("any other declaration with UTF-8 bytes")
            << QByteArray("<meta charset=iso-8859-2>\xc3\xbc") << other;
        QTest::newRow("Shift_JIS") << QByteArray("<meta charset=Shift_JIS>\x82\xa0") << other;
        QTest::newRow("KOI8-R, http-equiv")
            << QByteArray("<meta http-equiv=Content-Type content='text/html; charset=KOI8-R'>")
            << other;
        QTest::newRow("latin1 is Windows-1252")
            << QByteArray("<meta charset=latin1>\xfc") << cp1252;
        QTest::newRow("UTF-16 declared, no mark")
            << QByteArray("<meta charset=utf-16>\xfc") << cp1252;
        QTest::newRow("declaration within 1024 bytes")
            << pad + QByteArray("<meta charset=utf-8>") << utf8;
        QTest::newRow("declaration beyond 1024 bytes")
            << pad + pad + QByteArray("<meta charset=utf-8>") << cp1252;
        QTest::newRow("declaration in a comment")
            << QByteArray("<!-- <meta charset=utf-8> -->") << cp1252;
        QTest::newRow("charset outside a meta element")
            << QByteArray("<p>charset=utf-8</p>") << cp1252;
        // \xc0\xaf would spell "/" in two bytes where one is enough, and the next row's
        // \xed\xa0\x80 would spell U+D800. A check that merely counted continuation bytes would
        // accept both.
        QTest::newRow("overlong form is no UTF-8") << QByteArray("\xc0\xaf") << cp1252;
        QTest::newRow("encoded surrogate is no UTF-8") << QByteArray("\xed\xa0\x80") << cp1252;
        QTest::newRow("truncated sequence") << QByteArray("ab\xe2\x82") << cp1252;
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << utf8;
    }

    void encodingOfAnOpenedPage()
    {
        QFETCH(QByteArray, page);
        QFETCH(int, encoding);
        const auto expected = Encoding(encoding);
        QCOMPARE(DetectEncoding(bytes(page)), expected);

        MemoryEditor editor;
        // Kind::Page turns on the choice of encoding; a buffer made without it stays Windows-1252,
        // as otherTextsStayWindows1252 shows.
        DocumentBuffer document(editor, DocumentBuffer::Kind::Page);
        document.Open(bytes(page));
        QCOMPARE(document.GetEncoding(), expected);
        QCOMPARE(document.GetText(), NormaliseLineBreaks(bytes(page)));
    }

    // The pieces are Windows-1252; a UTF-8 page takes them as UTF-8.
    void piecesEnterAUtf8PageAsUtf8()
    {
        MemoryEditor editor;
        DocumentBuffer document(editor, DocumentBuffer::Kind::Page);
        document.Open("\xc3\xa4 \xfc");
        QCOMPARE(document.GetEncoding(), Encoding::Windows1252); // the stray byte
        document.Open("\xc3\xa4");
        QCOMPARE(document.GetEncoding(), Encoding::Utf8);
        document.AppendRaw("\xfc");
        document.AppendInline("\x80");
        // 0x81 has no character in Windows-1252 and goes in as U+0081, bytes C2 81, so it is not
        // lost; the \x80 before it is the euro sign, E2 82 AC. The reference is plain ASCII and
        // stays as written.
        document.AppendLine("\x81&#8594;");
        QCOMPARE(document.GetText(),
                 std::string("\xc3\xa4\xc3\xbc\xe2\x82\xac\xc2\x81&#8594;\r\n"));

        // Clear must forget the encoding along with the text, otherwise the next \xfc would go in
        // as two bytes.
        document.Clear();
        QCOMPARE(document.GetEncoding(), Encoding::Windows1252);
        document.AppendRaw("\xfc");
        QCOMPARE(document.GetText(), std::string("\xfc"));
    }

    // A declaration that arrives with a piece or by typing changes the encoding from then on; one
    // the page had when it was opened does not, nor one of another encoding.
    void theDeclarationDecidesWhileEditing()
    {
        MemoryEditor editor;
        DocumentBuffer document(editor, DocumentBuffer::Kind::Page);
        document.AppendLine("<meta charset=iso-8859-2>");
        QCOMPARE(document.GetEncoding(), Encoding::Other);
        document.Clear();
        document.AppendLine("<meta charset=\"utf-8\">");
        QCOMPARE(document.GetEncoding(), Encoding::Utf8);
        document.AppendRaw("\xfc");
        QVERIFY(document.GetText().ends_with("\xc3\xbc"));

        document.Open("\xef\xbb\xbf<meta charset=windows-1252>");
        QCOMPARE(document.GetEncoding(), Encoding::Utf8);
        // An append looks at the declaration again. This one was there at opening and lost to the
        // byte order mark then, so meeting it again must not switch the page.
        document.AppendRaw("\xfc");
        QCOMPARE(document.GetEncoding(), Encoding::Utf8);
        editor.type("<meta charset=latin1>");
        document.AppendRaw("!");
        QCOMPARE(document.GetEncoding(), Encoding::Utf8); // still the first declaration
        editor.replaceText("<meta charset=latin1>");      // the same encoding by another name
        document.AppendRaw("!");
        QCOMPARE(document.GetEncoding(), Encoding::Utf8);
        // The encoding is Utf8 already, but this step makes utf-8 the declaration to compare with.
        // us-ascii, another name for Windows-1252, then counts as a change; straight after latin1
        // it would have been the same encoding as before.
        editor.replaceText("<meta charset=utf-8>");
        document.AppendRaw("!");
        editor.replaceText("<meta charset=us-ascii>");
        document.AppendRaw("!");
        QCOMPARE(document.GetEncoding(), Encoding::Windows1252);
    }

    void aUtf16PageIsHeldAsUtf8AndGivenBackInUtf16_data()
    {
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("little endian") << false;
        QTest::newRow("big endian") << true;
    }

    // Every byte of what the page had comes back; pieces and what is typed go in as UTF-16, and
    // its declaration changes nothing.
    void aUtf16PageIsHeldAsUtf8AndGivenBackInUtf16()
    {
        QFETCH(bool, bigEndian);
        QString page = QStringLiteral("\uFEFF<meta charset=windows-1252>\r\n<p>Grüße → 😀 ");
        page += QChar(0xD800); // a surrogate without its partner
        page += QStringLiteral("</p>\r\n");
        const std::string file = utf16(page, bigEndian);
        MemoryEditor editor;
        DocumentBuffer document(editor, DocumentBuffer::Kind::Page);

        document.Open(file);
        QCOMPARE(document.GetEncoding(), Encoding::Utf8);
        QVERIFY(editor.text().starts_with("\xef\xbb\xbf<meta"));
        QCOMPARE(document.GetText(), file);
        // The editor holds UTF-8, so the euro sign is typed as three bytes, while AppendLine takes
        // \xfc as Windows-1252. Both have to come back as one UTF-16 code unit each.
        editor.type("\xe2\x82\xac"); // €
        document.AppendLine("<br>\xfc");
        const std::string saved = file + utf16(QStringLiteral("€<br>ü\r\n"), bigEndian);
        QCOMPARE(document.GetText(), saved);
        QCOMPARE(document.GetEncoding(), Encoding::Utf8);
        // Sizes this small can make cuts fall inside a character, which takes up to four bytes.
        // Joined, the slices must equal the whole text wherever the cuts lie.
        for (std::size_t size = 1; size < 8; ++size) {
            std::string sliced;
            const auto slices = document.GetTextInSlices(size);
            for (std::string slice; slices->Next(slice);)
                sliced += slice;
            QCOMPARE(sliced, saved);
        }

        // Lone line breaks are made whole, as in any page.
        document.Open(utf16(QStringLiteral("\uFEFFa\nb"), bigEndian));
        QCOMPARE(document.GetText(), utf16(QStringLiteral("\uFEFFa\r\nb"), bigEndian));

        // The mark deleted in the editor is written all the same, whole and in slices: without it
        // the file would be UTF-16 that nothing reads as such.
        document.Open(utf16(QStringLiteral("\uFEFFab"), bigEndian));
        std::string held = document.GetText();
        QVERIFY(editor.text().starts_with("\xEF\xBB\xBF"));
        // Takes off the three bytes EF BB BF, which is the mark as the editor holds it.
        QVERIFY(editor.replaceText(editor.text().substr(3)));
        QCOMPARE(document.GetText(), held);
        for (std::size_t size = 1; size < 5; ++size) {
            std::string sliced;
            const auto slices = document.GetTextInSlices(size);
            for (std::string slice; slices->Next(slice);)
                sliced += slice;
            QCOMPARE(sliced, held);
        }
        // Even an emptied editor gives the two bytes of the mark, in the byte order the file had.
        QVERIFY(editor.replaceText(""));
        QCOMPARE(document.GetText(),
                 std::string(Utf16Mark(bigEndian ? FileForm::Utf16BigEndian
                                                 : FileForm::Utf16LittleEndian)));

        // Bytes of an odd number are no UTF-16: they are held as they are, up to the first NUL, and
        // so is a mark left before it ("\xFE\xFF" alone is no UTF-16 page either).
        const std::string odd = utf16(QStringLiteral("\uFEFFa"), bigEndian) + "x";
        document.Open(odd);
        // In little endian order the five bytes are FF FE 61 00 78, and the first three remain; in
        // big endian order FE FF 00 61 78 leaves just the mark.
        QCOMPARE(document.GetText(), odd.substr(0, odd.find('\0')));
        document.Clear();
        document.AppendRaw("\xfc");
        QCOMPARE(document.GetText(), std::string("\xfc"));
    }

    // Its bytes stay as they were; the pieces' bytes beyond ASCII go in as references.
    void piecesEnterAPageOfAnotherEncodingAsReferences()
    {
        MemoryEditor editor;
        DocumentBuffer document(editor, DocumentBuffer::Kind::Page);
        const std::string page = "<meta charset=\"ISO-8859-15\">\r\n\xa4\xbc\xfc";
        document.Open(page);
        QCOMPARE(document.GetEncoding(), Encoding::Other);
        document.AppendLine("<p>\xfc\x80");
        document.AppendRaw("\x9c&#8594;");
        // \xfc is U+00FC, 252; \x80 is U+20AC, 8364; \x9c is U+0153, 339. The ampersand of a
        // reference already in a piece is not escaped.
        QCOMPARE(document.GetText(), page + "<p>&#252;&#8364;\r\n&#339;&#8594;");
    }

    // A composer's text is Windows-1252 whatever it declares.
    void otherTextsStayWindows1252()
    {
        MemoryEditor editor;
        DocumentBuffer composed(editor);
        composed.Open("\xef\xbb\xbf<meta charset=utf-8>");
        composed.AppendRaw("\xfc");
        QCOMPARE(composed.GetEncoding(), Encoding::Windows1252);
        // Converted to UTF-8 the piece would end in \xbc, so the last byte tells the two cases
        // apart.
        QVERIFY(composed.GetText().ends_with("\xfc"));
    }

    void refusedOpenKeepsTextAndEncoding()
    {
        MemoryEditor editor(8);
        DocumentBuffer document(editor, DocumentBuffer::Kind::Page);
        document.SetText("abc");
        // Mark and digits make twelve bytes where eight fit. The mark would have made the page
        // Utf8, so the encoding may not change unless the editor has taken the text.
        QVERIFY_THROWS_EXCEPTION(AppError, document.Open("\xef\xbb\xbf"
                                                         "123456789"));
        QCOMPARE(document.GetEncoding(), Encoding::Windows1252);
        QCOMPARE(document.GetText(), std::string("abc"));
    }
};

QTEST_APPLESS_MAIN(TestDocumentBuffer)
#include "tst_documentbuffer.moc"
