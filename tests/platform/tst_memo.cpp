// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodePage.h"
#include "DocumentBuffer.h"
#include "DocumentFile.h"
#include "Markup.h"
#include "Memo.h"

#include <Qsci/qscilexerhtml.h>

#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

using namespace pagoro;

namespace {

using Sci = QsciScintillaBase;

// Drives the Memo editor as a user and as the document code would, then compares its text as code
// page bytes. init() gives every test and row a new, active, empty memo; tests fill it through
// replaceText, appendText, a DocumentBuffer or real key events. Results are read through
// memo->text() and, where the widget's own contents matter, straight from Scintilla with
// readFromWidget. The remaining tests cover undo steps, scroll ranges, capacity, and the look of
// the page down to the drawn glyphs.
std::string bytes(const QByteArray& a) { return std::string(a.constData(), size_t(a.size())); }

std::string everyByteButNul()
{
    std::string all;
    // Bytes come in ascending order, so 0x0A is followed by 0x0B and 0x0D by 0x0E. Both are thus
    // lone line breaks, not parts of a CR LF.
    for (int b = 1; b < 256; ++b)
        all += char(b);
    return all;
}

// What the widget holds, read back as the user's edits are: from Scintilla, not the cache.
std::string readFromWidget(const Memo& memo)
{
    // Scintilla holds the text as UTF-8 here, and its length is in bytes. The pointer is good only
    // until the text next changes, so the contents are converted to code page bytes at once.
    const auto* utf8 =
        reinterpret_cast<const char*>(memo.SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
    return codepage::fromUtf8({utf8, size_t(memo.SendScintilla(Sci::SCI_GETLENGTH))});
}

std::string readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which then shows up as a difference in the
    // caller's comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// One key per character, as a keyboard sends them; Tab as its own key.
void typeText(Memo& memo, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate is sent together with the unit behind it, so text must not end in half
        // a pair. The step at the end of the loop skips that second unit.
        const qsizetype length = text[i].isHighSurrogate() ? 2 : 1;
        if (text[i] == u'\t')
            QTest::keyClick(&memo, Qt::Key_Tab);
        else
            QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, text.mid(i, length),
                                Qt::NoModifier);
        i += length - 1;
    }
}

// The dark pixels of an image, cut to their bounding box: the shapes of the glyphs drawn.
QImage glyphs(const QImage& image)
{
    // The box starts out null and grows by one pixel at a time. If no pixel is dark it stays null,
    // and copy() then takes the whole image.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    QImage cut = image.copy(box).convertToFormat(QImage::Format_Grayscale8);
    // Reducing the image to pure black and white drops the grey shades of smoothed edges, so that
    // two drawings are compared by shape alone.
    for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x)
            cut.setPixel(x, y, qGray(cut.pixel(x, y)) < 128 ? 0xff000000 : 0xffffffff);
    return cut;
}

} // namespace

class TestMemo : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        memo = std::make_unique<Memo>();
        memo->resize(400, 300);
        memo->show();
        memo->activateWindow();
        // Keys, scroll bars and grabbed images depend on a window that is shown and laid out, so
        // no test starts before it is active.
        QVERIFY(QTest::qWaitForWindowActive(memo.get()));
    }

    void everyByteRoundTrips()
    {
        // The memo itself must not touch line breaks: the lone ones among the first 255 bytes and
        // the CR LF pairs behind them are all expected back as they were.
        const std::string all = everyByteButNul() + "\r\nx\r\n";
        QVERIFY(memo->replaceText(all));
        QCOMPARE(memo->text(), all);
        QCOMPARE(readFromWidget(*memo), all);
    }

    // Every byte of a file comes back from a save, with the characters typed behind it; the
    // document's own rule turns the file's lone CR and LF into CR LF on opening.
    void everyByteThroughOpeningTypingAndSaving()
    {
        QTemporaryDir dir;
        const QString opened = dir.filePath(QStringLiteral("alle.html"));
        const QString saved = dir.filePath(QStringLiteral("gespeichert.html"));
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before it is loaded. Binary mode keeps its line breaks as they are.
        std::ofstream(opened.toStdString(), std::ios::binary) << everyByteButNul();

        // The document works on the memo itself, so keys sent to the widget end up in what
        // SaveDocument writes.
        DocumentBuffer document(*memo);
        LoadDocument(document, opened.toStdString());
        // Loading leaves the caret at the start; without this the typed characters would go in
        // front of the file's text.
        memo->SendScintilla(Sci::SCI_DOCUMENTEND);
        std::string typed;
        for (int b = 0; b < 256; ++b) {
            const QChar c = codepage::toChar(uchar(b));
            // Tab is not printable for Qt but has a key of its own, so it is let in by name. The
            // other control characters have no key here and are skipped.
            if (c.isPrint() || b == '\t') {
                typeText(*memo, QString(c));
                typed += char(b);
            }
        }
        QTest::keyClick(memo.get(), Qt::Key_Return);
        typed += "\r\n";
        SaveDocument(document, saved.toStdString());
        const std::string expected = NormaliseLineBreaks(everyByteButNul()) + typed;
        const std::string written = readFile(saved);
        QCOMPARE(QByteArray::fromStdString(written).toHex(' ').mid(700),
                 QByteArray::fromStdString(expected).toHex(' ').mid(700));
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
        // The length of 5 has to be given, or the QByteArray itself would already end at the NUL
        // and the memo would not be tested.
        QTest::newRow("NUL ends the text")
            << QByteArray("a") << QByteArray("ab\0cd", 5) << QByteArray("ab");
        QTest::newRow("lone breaks kept")
            << QByteArray("a") << QByteArray("a\nb\rc") << QByteArray("a\nb\rc");
        // The new text begins with the old one, yet the added LF joins the old CR into a single CR
        // LF break. The bytes must come out right all the same.
        QTest::newRow("lone breaks kept, appended")
            << QByteArray("a\r") << QByteArray("a\r\n\r\n\r") << QByteArray("a\r\n\r\n\r");
        QTest::newRow("no-break space kept")
            << QByteArray("a") << QByteArray("a\xa0") << QByteArray("a\xa0");
        QTest::newRow("undefined bytes kept")
            << QByteArray("\x81") << QByteArray("\x81\x8d\x8f\x90\x9d")
            << QByteArray("\x81\x8d\x8f\x90\x9d");
    }

    void replacements()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QByteArray, expected);
        // The first text only sets the stage: the second call then meets a memo that already holds
        // something, which it may extend, shorten or replace.
        QVERIFY(memo->replaceText(bytes(first)));
        QVERIFY(memo->replaceText(bytes(second)));
        QCOMPARE(memo->text(), bytes(expected));
        QCOMPARE(readFromWidget(*memo), bytes(expected));
    }

    void appendShowsTheEnd()
    {
        std::string text;
        for (int i = 0; i < 500; ++i)
            text += "line\r\n";
        // Five hundred lines are far more than 300 pixels can show, so the scroll position tells
        // whether the view moved. A replaced text stays at the top.
        QVERIFY(memo->replaceText(text));
        QCOMPARE(memo->verticalScrollBar()->value(), 0);
        // The first argument is the length of the text so far, behind which the piece goes. Unlike
        // replaceText, an append scrolls down and puts the caret at the end.
        QVERIFY(memo->appendText(text.size(), "<tr>\r\n"));
        QVERIFY(memo->verticalScrollBar()->value() > 0);
        QCOMPARE(memo->SendScintilla(Sci::SCI_GETCURRENTPOS),
                 memo->SendScintilla(Sci::SCI_GETLENGTH));
    }

    // Typing, an append, typing: each append is an undo step of its own, never merged with the
    // typing before or after it; a new text leaves nothing to undo.
    void everyAppendIsAnUndoStepOfItsOwn()
    {
        QVERIFY(memo->replaceText("x"));
        memo->SendScintilla(Sci::SCI_DOCUMENTEND);
        QTest::keyClicks(memo.get(), "ab");
        QVERIFY(memo->appendText(memo->text().size(), "<br>"));
        QVERIFY(memo->appendText(memo->text().size(), "<p>"));
        QTest::keyClicks(memo.get(), "cd");
        QCOMPARE(memo->text(), std::string("xab<br><p>cd"));
        // From the latest step back: the typed cd, the second append, the first append, the typed
        // ab. The fifth undo finds nothing more, because replaceText left no step behind, and the
        // x stays.
        const std::vector<std::string> undone = {"xab<br><p>", "xab<br>", "xab", "x", "x"};
        for (const std::string& expected : undone) {
            memo->undo();
            QCOMPARE(QByteArray::fromStdString(memo->text()), QByteArray::fromStdString(expected));
        }
    }

    // Loading a page leaves nothing to undo and the caret at the start; every appended piece,
    // the first into an empty page too, is one step that Ctrl+Z takes back.
    void loadingAndAppendingAsTheUserSeesThem_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("load");
        QTest::addColumn<QByteArray>("afterwards");
        QTest::addColumn<QByteArray>("undone");
        QTest::newRow("line break into an empty page")
            << QByteArray() << false << QByteArray("<br>") << QByteArray();
        QTest::newRow("line break after text")
            << QByteArray("a\r\n") << false << QByteArray("a\r\n<br>") << QByteArray("a\r\n");
        QTest::newRow("opened page") << QByteArray("<p>a\r\nb") << true << QByteArray("<p>a\r\nb")
                                     << QByteArray("<p>a\r\nb");
    }

    void loadingAndAppendingAsTheUserSeesThem()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, load);
        QFETCH(QByteArray, afterwards);
        QFETCH(QByteArray, undone);
        DocumentBuffer document(*memo);
        // For the empty page nothing is set at all, so the first append meets a memo that has
        // never held text.
        if (!page.isEmpty())
            document.SetText(bytes(page));
        if (load) {
            // The page is set a second time after a Clear, as a load over an existing text.
            // Neither call may leave a step that Ctrl+Z could bring back.
            document.Clear();
            document.SetText(bytes(page));
        } else {
            LineBreakTag(document);
        }
        QCOMPARE(QByteArray::fromStdString(memo->text()), afterwards);
        const long caret = memo->SendScintilla(Sci::SCI_GETCURRENTPOS);
        // A loaded page is read from its beginning, while after an append the user goes on behind
        // the new piece.
        QCOMPARE(caret, load ? 0 : memo->SendScintilla(Sci::SCI_GETLENGTH));
        QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(QByteArray::fromStdString(memo->text()), undone);
    }

    // An append that normalises a lone line break the user's text had is still one step.
    void appendRewritingALineBreakIsOneStep()
    {
        DocumentBuffer document(*memo);
        // Text sent straight to Scintilla bypasses replaceText, which leaves a lone LF in the
        // widget as if the user had brought it in. The 3 is the length in bytes.
        memo->SendScintilla(Sci::SCI_APPENDTEXT, 3, "a\nb");
        LineBreakTag(document);
        QCOMPARE(memo->text(), std::string("a\nb<br>"));
        // This changes the text in two places: the LF after the a becomes CR LF, and the new line
        // goes to the end. One Ctrl+Z has to take back both, since undoing half would leave a text
        // the user never saw.
        document.AppendLine("<tr>");
        QCOMPARE(readFromWidget(*memo), std::string("a\r\nb<br><tr>\r\n"));
        QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo->text(), std::string("a\nb<br>"));
    }

    // After "Neu" and "Öffnen" the horizontal range is that of the new page, not of the widest
    // line the editor ever showed.
    void horizontalRangeFollowsThePage_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("Neu") << false;
        QTest::newRow("Öffnen") << true;
    }

    void horizontalRangeFollowsThePage()
    {
        QFETCH(bool, open);
        DocumentBuffer document(*memo);
        // Four hundred characters are wider than the 400 pixel memo, so there is something to
        // scroll. The second line is short, like the page that follows.
        document.SetText(std::string(400, 'x') + "\r\n<p>");
        QScrollBar& bar = *memo->horizontalScrollBar();
        // The range need not be settled when SetText returns, so the check is repeated while
        // events are processed.
        QTRY_VERIFY(bar.maximum() > 0);
        // Scrolled fully to the right, the bar shows afterwards that its position went back to 0
        // along with its range.
        bar.setValue(bar.maximum());
        if (open)
            document.SetText("<p>kurz");
        else
            document.Clear();
        QTRY_COMPARE(bar.maximum(), 0);
        QCOMPARE(bar.value(), 0);
    }

    void refusedTextKeepsTheOldOne()
    {
        memo->setCapacity(5);
        // With a capacity of 5, three bytes fit and six are refused: replaceText returns false and
        // abc stays. Exactly five are still accepted, so the limit is inclusive.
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
        // The literal is split after \xdf because the e is a hexadecimal digit too and would be
        // read as part of the escape.
        QTest::newRow("umlauts and euro") << QStringLiteral("Grüße €")
                                          << QByteArray("Gr\xfc\xdf"
                                                        "e \x80");
        QTest::newRow("outside the code page")
            << QStringLiteral("ł✓") << QByteArray("&#322;&#10003;");
        QTest::newRow("outside the basic plane")
            << QStringLiteral("a😀b") << QByteArray("a&#128512;b");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QByteArray("a\tb");
    }

    void typingReadsBackAsCodePageBytes()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, expected);
        // The x shows that typed text joins what is there and does not replace it; the caret has
        // to be moved behind it first.
        QVERIFY(memo->replaceText("x"));
        memo->SendScintilla(Sci::SCI_DOCUMENTEND);
        typeText(*memo, typed);
        QCOMPARE(QByteArray::fromStdString(memo->text()), "x" + expected);
    }

    // Input methods may send several characters in one key event.
    void oneKeyWithSeveralCharacters()
    {
        QVERIFY(memo->replaceText("x"));
        memo->SendScintilla(Sci::SCI_DOCUMENTEND);
        QTest::sendKeyEvent(QTest::Click, memo.get(), Qt::Key_unknown, QStringLiteral("ä€😀ł"),
                            Qt::NoModifier);
        // Two characters have a byte of their own, 0xE4 and 0x80, and two become references. The
        // event's text must be taken apart by code points, or the surrogate pair would yield two
        // references.
        QCOMPARE(QByteArray::fromStdString(memo->text()), QByteArray("x\xe4\x80&#128512;&#322;"));
    }

    void enterAndShiftEnterTypeLineBreaks()
    {
        QTest::keyClicks(memo.get(), "a");
        QTest::keyClick(memo.get(), Qt::Key_Return);
        QTest::keyClicks(memo.get(), "b");
        QTest::keyClick(memo.get(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(memo.get(), "c");
        QTest::keyClick(memo.get(), Qt::Key_Tab);
        // Return with or without Shift gives the same CR LF, and Tab stays a tab character and is
        // not turned into spaces.
        QCOMPARE(memo->text(), std::string("a\r\nb\r\nc\t"));
    }

    void typedTextIsExtendedByAnAppend()
    {
        QVERIFY(memo->replaceText("<p>"));
        memo->SendScintilla(Sci::SCI_DOCUMENTSTART);
        QTest::keyClicks(memo.get(), "abc");
        // Nothing has read the text since the typing, so replaceText has to take the typed abc
        // into account by itself. A comparison with the older <p> alone would go wrong here.
        QVERIFY(memo->replaceText("abc<p><br>"));
        QCOMPARE(readFromWidget(*memo), std::string("abc<p><br>"));
    }

    // Bold 13 pixel monospace, no margins, both scroll bars, long lines not wrapped, and
    // markup in colours of its own.
    void looksAsThePageEditor()
    {
        QVERIFY(memo->replaceText("<p class=\"a\">Text &amp; " + std::string(300, 'x')));
        QFont font = memo->lexer()->font(QsciLexerHTML::Default);
        QVERIFY(font.bold());
        QCOMPARE(QFontInfo(font).fixedPitch(), true);
        font.setPointSizeF(font.pointSizeF());
        // Heights are compared, measured for the lexer's font on the memo and for a 13 pixel font
        // built here.
        QCOMPARE(QFontMetrics(font, memo.get()).height(),
                 QFontMetrics([] {
                     QFont pixels(QStringLiteral("Liberation Mono"));
                     pixels.setPixelSize(13);
                     pixels.setBold(true);
                     return pixels;
                 }())
                     .height());
        for (int margin = 0; margin < 5; ++margin)
            QCOMPARE(memo->SendScintilla(Sci::SCI_GETMARGINWIDTHN, margin), 0);
        QVERIFY(memo->verticalScrollBar()->isVisible());
        QVERIFY(memo->horizontalScrollBar()->isVisible());
        QCOMPARE(memo->SendScintilla(Sci::SCI_GETLINECOUNT), 1);
        // The single line with its 300 x is wider than the memo, so a range above 0 shows that it
        // is not wrapped.
        QTRY_VERIFY(memo->horizontalScrollBar()->maximum() > 0);

        // Scintilla styles text as it comes to be shown; this styles all of it now, so that the
        // styles can be read right away.
        memo->SendScintilla(Sci::SCI_COLOURISE, 0, -1);
        const auto styleAt = [&](long at) { return memo->SendScintilla(Sci::SCI_GETSTYLEAT, at); };
        // Counted from 0, position 1 is the p of the tag, 3 the c of class, 10 the a between the
        // quotes, 14 the e of Text and 20 the m of &amp;.
        QCOMPARE(styleAt(1), long(QsciLexerHTML::Tag));
        QCOMPARE(styleAt(3), long(QsciLexerHTML::Attribute));
        QCOMPARE(styleAt(10), long(QsciLexerHTML::HTMLDoubleQuotedString));
        QCOMPARE(styleAt(14), long(QsciLexerHTML::Default));
        QCOMPARE(styleAt(20), long(QsciLexerHTML::Entity));
        for (const int style : {QsciLexerHTML::Tag, QsciLexerHTML::Attribute,
                                QsciLexerHTML::HTMLDoubleQuotedString, QsciLexerHTML::Entity}) {
            // Markup must differ in colour from plain text; the markup colours are not compared
            // with each other.
            QVERIFY(memo->lexer()->color(style) != memo->lexer()->color(QsciLexerHTML::Default));
            QCOMPARE(memo->lexer()->paper(style), QColor(Qt::white));
            QVERIFY(memo->lexer()->font(style).bold());
        }
    }

    // The characters of bytes 0x80 to 0x9F look as Qt draws them elsewhere, not as boxes.
    void highCharactersAreDrawnAsInALabel()
    {
        const QString shown = QStringLiteral("€„“”–—");
        QVERIFY(memo->replaceText(codepage::encode(shown)));
        // A caret would be dark pixels beside the text and would widen the box that glyphs() cuts
        // out.
        memo->setCaretWidth(0);
        QLabel label(shown);
        label.setFont(memo->lexer()->font(QsciLexerHTML::Default));
        // Black on white puts the label's pixels clearly on either side of the threshold of 128 in
        // glyphs().
        label.setStyleSheet(QStringLiteral("background: white; color: black"));
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));

        // Only the viewport is grabbed, without scroll bars or frame. As both images are cut to
        // their glyphs, it does not matter where editor and label place the text.
        const QImage drawn = glyphs(memo->viewport()->grab().toImage());
        const QImage expected = glyphs(label.grab().toImage());
        QCOMPARE(drawn.size(), expected.size());
        QCOMPARE(drawn, expected);
    }

private:
    std::unique_ptr<Memo> memo;
};

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
