// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppError.h"
#include "ChangingFile.h"
#include "Clipboard.h"
#include "CodePage.h"
#include "DocumentBuffer.h"
#include "DocumentFile.h"
#include "Markup.h"
#include "Memo.h"
#include "PeakMemory.h"

#include <Qsci/qscilexerhtml.h>

#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <fstream>
#include <functional>

#include <malloc.h>
#include <sys/stat.h>

using namespace pagoro;

namespace {

using Sci = QsciScintillaBase;

std::string bytes(const QByteArray& a) { return std::string(a.constData(), size_t(a.size())); }

std::string everyByteButNul()
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    return all;
}

// What the widget holds, read back as the user's edits are: from Scintilla, not the cache.
std::string readFromWidget(const Memo& memo)
{
    const auto* utf8 =
        reinterpret_cast<const char*>(memo.SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
    return codepage::fromUtf8({utf8, size_t(memo.SendScintilla(Sci::SCI_GETLENGTH))});
}

std::string readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// One key per character, as a keyboard sends them; Tab as its own key.
void typeText(Memo& memo, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() ? 2 : 1;
        if (text[i] == u'\t')
            QTest::keyClick(&memo, Qt::Key_Tab);
        else
            QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, text.mid(i, length),
                                Qt::NoModifier);
        i += length - 1;
    }
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

struct TimerCount : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Timer;
        return false;
    }
};

// What Scintilla holds, its bytes as they are.
QByteArray heldByWidget(const Memo& memo)
{
    const auto* held =
        reinterpret_cast<const char*>(memo.SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
    return {held, qsizetype(memo.SendScintilla(Sci::SCI_GETLENGTH))};
}

// The dark pixels of an image, cut to their bounding box: the shapes of the glyphs drawn.
QImage glyphs(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    QImage cut = image.copy(box).convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x)
            cut.setPixel(x, y, qGray(cut.pixel(x, y)) < 128 ? 0xff000000 : 0xffffffff);
    return cut;
}

// What the program has allocated and not freed.
std::size_t heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// About 4 MB of a page in lines of 200 bytes, with umlauts.
std::string largePage(bool utf8)
{
    std::string page = utf8 ? "<meta charset=\"utf-8\">\r\n" : "";
    const std::string line = utf8 ? "<p>Gr\xc3\xb6\xc3\x9f"
                                    "e und \xc3\x9c"
                                    "bersicht"
                                  : "<p>Gr\xf6\xdf"
                                    "e und \xdc"
                                    "bersicht";
    while (page.size() < 4'000'000) {
        page += line;
        page.append(200 - 6 - line.size(), 'x');
        page += "</p>\r\n";
    }
    return page;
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
        QVERIFY(QTest::qWaitForWindowActive(memo.get()));
    }

    void everyByteRoundTrips()
    {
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
        std::ofstream(opened.toStdString(), std::ios::binary) << everyByteButNul();

        DocumentBuffer document(*memo);
        LoadDocument(document, opened.toStdString());
        memo->SendScintilla(Sci::SCI_DOCUMENTEND);
        std::string typed;
        for (int b = 0; b < 256; ++b) {
            const QChar c = codepage::toChar(uchar(b));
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
        QTest::newRow("NUL ends the text")
            << QByteArray("a") << QByteArray("ab\0cd", 5) << QByteArray("ab");
        QTest::newRow("lone breaks kept")
            << QByteArray("a") << QByteArray("a\nb\rc") << QByteArray("a\nb\rc");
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
        QVERIFY(memo->replaceText(text));
        QCOMPARE(memo->verticalScrollBar()->value(), 0);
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
        if (!page.isEmpty())
            document.SetText(bytes(page));
        if (load) {
            document.Clear();
            document.SetText(bytes(page));
        } else {
            LineBreakTag(document);
        }
        QCOMPARE(QByteArray::fromStdString(memo->text()), afterwards);
        const long caret = memo->SendScintilla(Sci::SCI_GETCURRENTPOS);
        QCOMPARE(caret, load ? 0 : memo->SendScintilla(Sci::SCI_GETLENGTH));
        QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(QByteArray::fromStdString(memo->text()), undone);
    }

    // An append that normalises a lone line break the user's text had is still one step.
    void appendRewritingALineBreakIsOneStep()
    {
        DocumentBuffer document(*memo);
        memo->SendScintilla(Sci::SCI_APPENDTEXT, 3, "a\nb");
        LineBreakTag(document);
        QCOMPARE(memo->text(), std::string("a\nb<br>"));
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
        document.SetText(std::string(400, 'x') + "\r\n<p>");
        QScrollBar& bar = *memo->horizontalScrollBar();
        QTRY_VERIFY(bar.maximum() > 0);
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
        QCOMPARE(memo->text(), std::string("a\r\nb\r\nc\t"));
    }

    void typedTextIsExtendedByAnAppend()
    {
        QVERIFY(memo->replaceText("<p>"));
        memo->SendScintilla(Sci::SCI_DOCUMENTSTART);
        QTest::keyClicks(memo.get(), "abc");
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
        QTRY_VERIFY(memo->horizontalScrollBar()->maximum() > 0);

        memo->SendScintilla(Sci::SCI_COLOURISE, 0, -1);
        const auto styleAt = [&](long at) { return memo->SendScintilla(Sci::SCI_GETSTYLEAT, at); };
        QCOMPARE(styleAt(1), long(QsciLexerHTML::Tag));
        QCOMPARE(styleAt(3), long(QsciLexerHTML::Attribute));
        QCOMPARE(styleAt(10), long(QsciLexerHTML::HTMLDoubleQuotedString));
        QCOMPARE(styleAt(14), long(QsciLexerHTML::Default));
        QCOMPARE(styleAt(20), long(QsciLexerHTML::Entity));
        for (const int style : {QsciLexerHTML::Tag, QsciLexerHTML::Attribute,
                                QsciLexerHTML::HTMLDoubleQuotedString, QsciLexerHTML::Entity}) {
            QVERIFY(memo->lexer()->color(style) != memo->lexer()->color(QsciLexerHTML::Default));
            QCOMPARE(memo->lexer()->paper(style), QColor(Qt::white));
            QVERIFY(memo->lexer()->font(style).bold());
        }
    }

    // A line too long for the full highlighting keeps tags, attributes, values and entities in
    // their colours and gives every word a run of its own in the same look, which Scintilla can
    // keep the widths of; the next page is highlighted in full again.
    void longLinesAreColouredWordByWord()
    {
        std::string line = "<p class=\"a\">Text &amp; ";
        while (line.size() < 20000)
            line += "Zelle und Preis ";
        QVERIFY(memo->replaceText(line));
        // Scintilla answers a style byte as a signed char.
        const auto styleAt = [&](long at) {
            return memo->SendScintilla(Sci::SCI_GETSTYLEAT, at) & 0xff;
        };
        const auto longestRun = [&] {
            memo->SendScintilla(Sci::SCI_COLOURISE, 0, -1);
            long longest = 0, run = 0;
            for (long at = 1; at < memo->SendScintilla(Sci::SCI_GETLENGTH); ++at)
                longest = std::max(longest, run = styleAt(at) == styleAt(at - 1) ? run + 1 : 1);
            return longest;
        };
        QVERIFY(longestRun() < 30);
        const auto look = [&](long style) {
            QList<long> seen;
            for (const int get :
                 {Sci::SCI_STYLEGETFORE, Sci::SCI_STYLEGETBACK, Sci::SCI_STYLEGETWEIGHT,
                  Sci::SCI_STYLEGETSIZEFRACTIONAL, Sci::SCI_STYLEGETITALIC})
                seen << memo->SendScintilla(get, style);
            QByteArray font(64, '\0');
            memo->SendScintilla(Sci::SCI_STYLEGETFONT, style, font.data());
            return std::pair(seen, font);
        };
        QCOMPARE(look(styleAt(1)), look(QsciLexerHTML::Tag));
        QCOMPARE(look(styleAt(3)), look(QsciLexerHTML::Attribute));
        QCOMPARE(look(styleAt(10)), look(QsciLexerHTML::HTMLDoubleQuotedString));
        QCOMPARE(look(styleAt(20)), look(QsciLexerHTML::Entity));
        QVERIFY(styleAt(24) != styleAt(30)); // "Zelle" and "und"
        QCOMPARE(look(styleAt(24)), look(QsciLexerHTML::Default));
        QCOMPARE(look(styleAt(30)), look(QsciLexerHTML::Default));

        memo->SendScintilla(Sci::SCI_DOCUMENTEND);
        QTest::keyClicks(memo.get(), "Zelle und Preis <b>x</b>");
        QVERIFY(longestRun() < 30);
        const long end = memo->SendScintilla(Sci::SCI_GETLENGTH);
        QCOMPARE(look(styleAt(end - 4)), look(QsciLexerHTML::Tag));

        QVERIFY(memo->replaceText("<p class=\"a\">Text &amp; x"));
        memo->SendScintilla(Sci::SCI_COLOURISE, 0, -1);
        QCOMPARE(styleAt(1), long(QsciLexerHTML::Tag));
        QCOMPARE(styleAt(3), long(QsciLexerHTML::Attribute));
        QCOMPARE(styleAt(10), long(QsciLexerHTML::HTMLDoubleQuotedString));
        QCOMPARE(styleAt(15), long(QsciLexerHTML::Default));
        QCOMPARE(styleAt(20), long(QsciLexerHTML::Entity));
    }

    // A while after the last input the caret stops blinking and stays shown, so that the idle
    // window gets no timer events; a key, a click or the focus start it blinking again.
    void caretRestsWhenIdle_data()
    {
        QTest::addColumn<int>("input");
        QTest::newRow("key") << 0;
        QTest::newRow("click") << 1;
        QTest::newRow("focus") << 2;
    }
    void caretRestsWhenIdle()
    {
        QFETCH(int, input);
        QVERIFY(memo->replaceText("<p>Text"));
        const long blinking = memo->SendScintilla(Sci::SCI_GETCARETPERIOD);
        QVERIFY(blinking > 0);
        QTRY_COMPARE_WITH_TIMEOUT(memo->SendScintilla(Sci::SCI_GETCARETPERIOD), 0L, 20000);
        TimerCount ticks;
        qApp->installEventFilter(&ticks);
        QVERIFY(!QTest::qWaitFor([&] { return ticks.count > 0; }, 2000));

        if (input == 0) {
            QTest::keyClick(memo.get(), Qt::Key_End);
        } else if (input == 1) {
            QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            QLineEdit other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            memo->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(memo.get()));
        }
        QCOMPARE(memo->SendScintilla(Sci::SCI_GETCARETPERIOD), blinking);
        QTRY_VERIFY(ticks.count > 0);
        qApp->removeEventFilter(&ticks);
    }

    // The characters of bytes 0x80 to 0x9F look as Qt draws them elsewhere, not as boxes.
    void highCharactersAreDrawnAsInALabel()
    {
        const QString shown = QStringLiteral("€„“”–—");
        QVERIFY(memo->replaceText(codepage::encode(shown)));
        memo->setCaretWidth(0);
        QLabel label(shown);
        label.setFont(memo->lexer()->font(QsciLexerHTML::Default));
        label.setStyleSheet(QStringLiteral("background: white; color: black"));
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));

        const QImage drawn = glyphs(memo->viewport()->grab().toImage());
        const QImage expected = glyphs(label.grab().toImage());
        QCOMPARE(drawn.size(), expected.size());
        QCOMPARE(drawn, expected);
    }

    // Opened, saved unchanged, then typed into at the end through real key events and saved
    // again: the bytes come back exactly (after the load rules), and what is typed is written in
    // the page's own encoding.
    void pagesKeepTheirEncoding_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("typedBytes");

        const QString mixed = QStringLiteral("Grüße €→😀");
        QTest::newRow("UTF-8, no byte order mark, no declaration")
            << QByteArray("<p>Gr\xc3\xbc\xc3\x9f"
                          "e</p>\r\n")
            << true << mixed << mixed.toUtf8();
        QTest::newRow("UTF-8 with byte order mark")
            << QByteArray("\xef\xbb\xbf<p>\xc3\xa4</p>") << true << mixed << mixed.toUtf8();
        QTest::newRow("UTF-8 with byte order mark and declaration")
            << QByteArray(
                   "\xef\xbb\xbf<html><head><meta charset=\"utf-8\"></head>\r\n<p>\xe2\x82\xac")
            << true << mixed << mixed.toUtf8();
        QTest::newRow("UTF-8 declared by http-equiv, lone LF")
            << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=utf-8\">\n<p>\xe2\x82\xac</p>")
            << true << mixed << mixed.toUtf8();
        QTest::newRow("Windows-1252 with umlauts and the euro sign")
            << QByteArray("<p>Gr\xfc\xdf"
                          "e \x80</p>\r\n")
            << false << mixed
            << QByteArray("Gr\xfc\xdf"
                          "e \x80&#8594;&#128512;");
        QTest::newRow("ASCII with a UTF-8 declaration")
            << QByteArray("<meta charset=\"utf-8\"><p>Hallo</p>") << true << QStringLiteral("ü")
            << QByteArray("\xc3\xbc");
        QTest::newRow("UTF-8 declared, one stray 0xFC")
            << QByteArray("<meta charset=utf-8><p>\xc3\xa4 \xfc</p>") << true << QStringLiteral("ü")
            << QByteArray("\xc3\xbc");
        QTest::newRow("UTF-8 undeclared, one stray 0xFC: Windows-1252")
            << QByteArray("<p>\xc3\xa4 \xfc</p>") << false << QStringLiteral("ü")
            << QByteArray("\xfc");
        QTest::newRow("lone CR in a UTF-8 page") << QByteArray("\xc3\xa4\r\xc3\xb6") << true
                                                 << QStringLiteral("ü") << QByteArray("\xc3\xbc");
    }

    // Between edits the page is held by Scintilla alone (its text, its styles and its lines): no
    // copy of its bytes stays beside it after a load, an append or a reading of the user's typing.
    void thePageIsHeldOnceBetweenEdits_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::newRow("Windows-1252") << false;
        QTest::newRow("UTF-8") << true;
    }

    void thePageIsHeldOnceBetweenEdits()
    {
        QFETCH(bool, utf8);
        DocumentBuffer document(*memo, DocumentBuffer::Kind::Page);
        const std::size_t before = heapInUse();
        std::string page = largePage(utf8);
        const std::size_t size = page.size();
        document.Open(std::move(page));
        QCOMPARE(document.GetEncoding(), utf8 ? Encoding::Utf8 : Encoding::Windows1252);
        // Bytes held per byte of the page.
        const auto held = [&] { return double(heapInUse() - before) / double(size); };
        QTRY_VERIFY2(held() < 2.5, qPrintable(QString::number(held())));

        document.AppendRaw("<br>");
        QTRY_VERIFY2(held() < 2.5, qPrintable(QString::number(held())));

        memo->SendScintilla(Sci::SCI_DOCUMENTEND);
        typeText(*memo, QStringLiteral("ab"));
        QVERIFY(memo->text().ends_with("<br>ab"));
        QTRY_VERIFY2(held() < 2.5, qPrintable(QString::number(held())));
    }

    // A file is loaded without a copy of it beside Scintilla's buffers, not even for a moment:
    // the editor fills itself from the file read a second time.
    void aFileIsLoadedBesideNoCopyOfIt_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<bool>("loneBreaks");
        QTest::newRow("Windows-1252") << false << false;
        QTest::newRow("UTF-8") << true << false;
        QTest::newRow("lone line feeds") << false << true;
    }

    void aFileIsLoadedBesideNoCopyOfIt()
    {
        QFETCH(bool, utf8);
        QFETCH(bool, loneBreaks);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("seite.html"));
        QByteArray page = QByteArray::fromStdString(largePage(utf8));
        if (loneBreaks)
            page.replace("\r\n", "\n");
        writeFile(path, page);
        page.replace("\r\n", "\n").replace("\n", "\r\n");
        DocumentBuffer document(*memo, DocumentBuffer::Kind::Page);
        const std::int64_t peak =
            peakGrowth([&] { LoadDocument(document, QFile::encodeName(path).toStdString()); });
        QCOMPARE(document.GetEncoding(), utf8 ? Encoding::Utf8 : Encoding::Windows1252);
        QVERIFY(document.GetText() == page.toStdString());
        if (kSanitized)
            QSKIP("AddressSanitizer keeps freed memory: the bound is checked in the normal build");
        // Scintilla holds each byte twice, as text and as its style, and a little per line; a
        // copy of the page beside it would take one more.
        const double perByte = double(peak) / double(page.size());
        QVERIFY2(perByte < 2.8, qPrintable(QString::number(perByte)));
    }

    // The editor fills itself from the file read a second time. A file that another program
    // changes in between is read again from an empty page, so that the page is one whole version
    // of the file in the encoding of that version, within the editor's capacity; one that cannot
    // be read again leaves the editor empty, with the error reported.
    void aFileThatChangesWhileItIsReadIsReadAgain_data()
    {
        // The file at its first, second ... reading from the start, the last one from then on; a
        // null one cannot be read. The second reading finds its version from byte `at` on.
        QTest::addColumn<QList<QByteArray>>("versions");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<qsizetype>("capacity");
        QTest::addColumn<QByteArray>("opened");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QString>("error");
        const QByteArray windows1252("<p>Gr\xf6\xdf"
                                     "e</p>\r\n");
        const QByteArray utf8("<meta charset=utf-8>\r\n<p>Gr\xc3\xb6\xc3\x9f"
                              "e</p>\r\n");
        const qsizetype none = BoundedEditor::kDefaultCapacity;
        QTest::newRow("into another encoding")
            << QList<QByteArray>{windows1252, utf8} << 0LL << none << utf8 << true << QString();
        QTest::newRow("longer") << QList<QByteArray>{windows1252, windows1252 + "<br>\n"} << 0LL
                                << none << windows1252 + "<br>\r\n"
                                << false << QString();
        QTest::newRow("shorter") << QList<QByteArray>{windows1252 + "<br>", windows1252} << 0LL
                                 << none << windows1252 << false << QString();
        const QByteArray as(600'000, 'a'), bs(600'000, 'b');
        QTest::newRow("within the second reading")
            << QList<QByteArray>{as, bs} << qint64(kSecondReadingSlice) << none << bs << false
            << QString();
        // The third reading is taken as it is: nothing is read a second time then.
        QTest::newRow("at every reading")
            << QList<QByteArray>{windows1252, "a", "b", utf8, utf8, "d"} << 0LL << none << utf8
            << true << QString();
        QTest::newRow("past the capacity")
            << QList<QByteArray>{windows1252, windows1252 + "x"} << 0LL << windows1252.size()
            << QByteArray() << false
            << QStringLiteral("Text \u00fcberschreitet Memo-Kapazit\u00e4t");
        QTest::newRow("cannot be read again")
            << QList<QByteArray>{windows1252, QByteArray()} << 0LL << none << QByteArray() << false
            << QStringLiteral("Kann Datei %1 nicht \u00f6ffnen");
    }

    void aFileThatChangesWhileItIsReadIsReadAgain()
    {
        QFETCH(QList<QByteArray>, versions);
        QFETCH(qint64, at);
        QFETCH(qsizetype, capacity);
        QFETCH(QByteArray, opened);
        QFETCH(bool, utf8);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("seite.html"));
        writeFile(path, versions.front());
        QByteArray current = versions.front();
        const auto follow = ChangingFile::Follow(path, [&](int reading, off_t offset) {
            if (offset != (reading == 2 ? at : 0))
                return;
            const QByteArray& version = versions[std::min<qsizetype>(reading, versions.size()) - 1];
            if (version.isNull())
                changing.failing = true;
            else if (version != current)
                writeFile(path, current = version);
        });
        memo->setCapacity(std::size_t(capacity));
        const auto restore =
            qScopeGuard([this] { memo->setCapacity(BoundedEditor::kDefaultCapacity); });
        DocumentBuffer document(*memo, DocumentBuffer::Kind::Page);
        document.Open("<p>vorher</p>");
        try {
            LoadDocument(document, path.toStdString());
            QCOMPARE(QString(), error);
        } catch (const AppError& failure) {
            QCOMPARE(QString::fromUtf8(failure.what()), error.arg(path));
        }
        QCOMPARE(QByteArray::fromStdString(document.GetText()), opened);
        QCOMPARE(document.GetEncoding(), utf8 ? Encoding::Utf8 : Encoding::Windows1252);
        std::string shown = utf8 ? bytes(opened) : std::string();
        if (!utf8)
            AppendWindows1252AsUtf8(shown, bytes(opened));
        QCOMPARE(heldByWidget(*memo), QByteArray::fromStdString(shown));
        QCOMPARE(memo->SendScintilla(Sci::SCI_CANUNDO), 0L);
    }

    // A file that grows past the editor's capacity between two readings is refused as one that
    // was too large from the start: it is not read whole once more.
    void aFileThatGrowsWhileItIsReadIsNotReadPastTheCapacity()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("seite.html"));
        writeFile(path, QByteArray(100'000, 'a'));
        const auto follow = ChangingFile::Follow(path, [&](int reading, off_t offset) {
            if (reading == 2 && offset == 0)
                writeFile(path, QByteArray(64 << 20, 'b'));
        });
        memo->setCapacity(1 << 20);
        const auto restore =
            qScopeGuard([this] { memo->setCapacity(BoundedEditor::kDefaultCapacity); });
        DocumentBuffer document(*memo, DocumentBuffer::Kind::Page);
        document.Open("<p>vorher</p>");
        const auto readSoFar = [] {
            QFile io(QStringLiteral("/proc/self/io"));
            if (io.open(QIODevice::ReadOnly))
                for (const QByteArray& line : io.readAll().split('\n'))
                    if (line.startsWith("rchar: "))
                        return line.mid(7).toLongLong();
            return -1LL;
        };
        const qint64 before = readSoFar();
        QVERIFY_THROWS_EXCEPTION(AppError, LoadDocument(document, path.toStdString()));
        QVERIFY2(readSoFar() - before < (8 << 20),
                 qPrintable(QString::number(readSoFar() - before)));
        // As after any change between readings, the page is empty (the keeper has kept the one
        // before).
        QCOMPARE(document.GetText(), std::string());
    }

    // An unchanged file is read twice, never a third time, however its line breaks and NUL bytes
    // fall on the slices of the second reading.
    void anUnchangedFileIsReadTwice_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("opened");
        const auto slice = qsizetype(kSecondReadingSlice);
        const QByteArray full(slice - 1, 'a');
        QTest::newRow("CR LF across a slice") << full + "\r\nb" << full + "\r\nb";
        QTest::newRow("lone CR at a slice's end") << full + "\rb" << full + "\r\nb";
        QTest::newRow("lone CR at the end") << QByteArray("a\r") << QByteArray("a\r\n");
        QTest::newRow("NUL") << QByteArray("a\nb\0c\n", 7) << QByteArray("a\r\nb");
        QTest::newRow("CR before a NUL") << QByteArray("a\r\0\n", 4) << QByteArray("a\r\n");
        QTest::newRow("NUL in the second slice")
            << full + QByteArray("\n\0", 2) + full << full + "\r\n";
        QTest::newRow("UTF-8 across a slice")
            << "\xef\xbb\xbf" + QByteArray(slice - 4, 'a') + "\xc3\xa4\r\n"
            << "\xef\xbb\xbf" + QByteArray(slice - 4, 'a') + "\xc3\xa4\r\n";
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void anUnchangedFileIsReadTwice()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, opened);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("seite.html"));
        writeFile(path, file);
        const auto follow = ChangingFile::Follow(path, [](int, off_t) {});
        DocumentBuffer document(*memo, DocumentBuffer::Kind::Page);
        document.Open("<p>vorher</p>");
        LoadDocument(document, path.toStdString());
        QCOMPARE(QByteArray::fromStdString(document.GetText()), opened);
        // An empty file is not read again: its first reading reads nothing.
        QCOMPARE(changing.readings, file.isEmpty() ? 0 : 2);
    }

    // Read in slices, a page gives the bytes it gives whole, whatever the size of the slices:
    // no character is cut, in Windows-1252 and in UTF-8, malformed sequences included.
    void theSlicesOfAPageAreItsBytes_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("Windows-1252") << QByteArray::fromStdString(everyByteButNul() + "\r\n");
        QTest::newRow("UTF-8") << QByteArray(
            "<meta charset=utf-8>\r\n\xc3\xa4\xe2\x82\xac"
            "\xf0\x9f\x98\x80x\xc3\xbc\xe2\x86\x92\xf0\x9f\x98\x80");
        QTest::newRow("malformed UTF-8")
            << QByteArray("<meta charset=utf-8>\r\n\xc3\xa4\x80\x80\x80\x80\x80\xe2\x82"
                          "x\xf0\x9f\x98\xfc\xc3\xf0\x9f\x98\x80\x80\xed\xa0\x80");
    }

    void theSlicesOfAPageAreItsBytes()
    {
        QFETCH(QByteArray, page);
        DocumentBuffer document(*memo, DocumentBuffer::Kind::Page);
        document.Open(page.toStdString());
        const std::string whole = document.GetText();
        for (std::size_t size = 1; size < 12; ++size) {
            std::string joined, slice;
            for (auto slices = document.GetTextInSlices(size); slices->Next(slice);)
                joined += slice;
            QCOMPARE(QByteArray::fromStdString(joined).toHex(' '),
                     QByteArray::fromStdString(whole).toHex(' '));
        }
    }

    void pagesKeepTheirEncoding()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, utf8);
        QFETCH(QString, typed);
        QFETCH(QByteArray, typedBytes);
        QTemporaryDir dir;
        const QString opened = dir.filePath(QStringLiteral("seite.html"));
        const QString saved = dir.filePath(QStringLiteral("gespeichert.html"));
        writeFile(opened, file);

        DocumentBuffer document(*memo, DocumentBuffer::Kind::Page);
        LoadDocument(document, opened.toStdString());
        QCOMPARE(document.GetEncoding(), utf8 ? Encoding::Utf8 : Encoding::Windows1252);
        const QByteArray normalised =
            QByteArray::fromStdString(NormaliseLineBreaks(file.toStdString()));
        // The characters are shown, not their bytes one by one.
        if (!normalised.contains('\xfc'))
            QCOMPARE(heldByWidget(*memo),
                     utf8 ? normalised
                          : QByteArray::fromStdString(codepage::toUtf8(bytes(normalised))));
        SaveDocument(document, saved.toStdString());
        QCOMPARE(QByteArray::fromStdString(readFile(saved)).toHex(' '), normalised.toHex(' '));

        memo->SendScintilla(Sci::SCI_DOCUMENTEND);
        typeText(*memo, typed);
        SaveDocument(document, saved.toStdString());
        QCOMPARE(QByteArray::fromStdString(readFile(saved)).toHex(' '),
                 (normalised + typedBytes).toHex(' '));
    }

    // Through the real X clipboard, by key, and through the mouse selection: in a UTF-8 page
    // every character stays itself, Unicode's line breaks become CR LF, NUL is dropped.
    void pastedIntoAUtf8Page_data()
    {
        QTest::addColumn<bool>("selection");
        QTest::newRow("Ctrl+V") << false;
        QTest::newRow("middle click") << true;
    }

    void pastedIntoAUtf8Page()
    {
        QFETCH(bool, selection);
        DocumentBuffer document(*memo, DocumentBuffer::Kind::Page);
        document.Open("<meta charset=utf-8>");
        memo->SendScintilla(Sci::SCI_DOCUMENTEND);
        const QString pasted =
            QStringLiteral("→😀\u2028a\u2029b\u0085c") + QChar(0) + QStringLiteral("ä\r\nd\ne");
        if (selection) {
            QVERIFY(QGuiApplication::clipboard()->supportsSelection());
            putOnClipboard(pasted, QClipboard::Selection);
            QTest::mouseClick(memo->viewport(), Qt::MiddleButton, {},
                              {memo->viewport()->width() - 8, 8});
        } else {
            putOnClipboard(pasted);
            QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(QByteArray::fromStdString(document.GetText()),
                 QStringLiteral("<meta charset=utf-8>→😀\r\na\r\nb\r\ncä\r\nd\r\ne").toUtf8());
    }

    // A keyboard layout reached with Alt or Ctrl+Alt (AltGr on some remote desktops) types
    // through the same rule as without.
    void typedWithAltOrCtrlAlt_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray windows = "\x80&#8594;&#128512;\xfc";
        const QByteArray unicode = QStringLiteral("€→😀ü").toUtf8();
        QTest::newRow("Alt, Windows-1252")
            << Qt::KeyboardModifiers(Qt::AltModifier) << false << windows;
        QTest::newRow("Ctrl+Alt, Windows-1252")
            << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << false << windows;
        QTest::newRow("Alt, UTF-8") << Qt::KeyboardModifiers(Qt::AltModifier) << true << unicode;
        QTest::newRow("Ctrl+Alt, UTF-8")
            << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << true << unicode;
    }

    void typedWithAltOrCtrlAlt()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, utf8);
        QFETCH(QByteArray, expected);
        DocumentBuffer document(*memo, DocumentBuffer::Kind::Page);
        const std::string start = utf8 ? "<meta charset=utf-8>" : "<p>";
        document.Open(start);
        memo->SendScintilla(Sci::SCI_DOCUMENTEND);
        const struct {
            Qt::Key key;
            QString text;
        } keys[] = {{Qt::Key_E, QStringLiteral("€")},
                    {Qt::Key_I, QStringLiteral("→")},
                    {Qt::Key_unknown, QStringLiteral("😀")},
                    {Qt::Key_U, QStringLiteral("ü")}};
        for (const auto& k : keys)
            QTest::sendKeyEvent(QTest::Click, memo.get(), k.key, k.text, modifiers);
        QCOMPARE(QByteArray::fromStdString(document.GetText()),
                 QByteArray::fromStdString(start) + expected);
        // The key map still has its commands: Ctrl+A selects, it types nothing.
        QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(QByteArray::fromStdString(document.GetText()),
                 QByteArray::fromStdString(start) + expected);
        QVERIFY(memo->hasSelectedText());
    }

    // A new page that is given a UTF-8 declaration is edited and saved as UTF-8 from then on, the
    // text as shown kept; back to Windows-1252 likewise, with a reference for what it lacks.
    void aTypedDeclarationChangesTheEncoding()
    {
        DocumentBuffer document(*memo, DocumentBuffer::Kind::Page);
        document.Clear();
        typeText(*memo, QStringLiteral("ä"));
        QCOMPARE(document.GetText(), std::string("\xe4"));
        typeText(*memo, QStringLiteral("<meta charset=\"utf-8\">→"));
        QCOMPARE(document.GetEncoding(), Encoding::Utf8);
        QCOMPARE(QByteArray::fromStdString(document.GetText()),
                 QStringLiteral("ä<meta charset=\"utf-8\">→").toUtf8());
        document.AppendRaw("\xfc<br>"); // a piece of the program's own
        QCOMPARE(QByteArray::fromStdString(document.GetText()),
                 QStringLiteral("ä<meta charset=\"utf-8\">→ü<br>").toUtf8());

        memo->selectAll();
        putOnClipboard(QStringLiteral("<meta charset=windows-1252>ä→"));
        QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(QByteArray::fromStdString(document.GetText()),
                 QByteArray("<meta charset=windows-1252>\xe4&#8594;"));
        QCOMPARE(document.GetEncoding(), Encoding::Windows1252);

        // Any other encoding takes a reference for everything beyond ASCII.
        memo->selectAll();
        typeText(*memo, QStringLiteral("<meta charset=\"koi8-r\">ä"));
        QCOMPARE(document.GetEncoding(), Encoding::Other);
        QCOMPARE(document.GetText(), std::string("<meta charset=\"koi8-r\">&#228;"));

        // The declaration's place is counted in the page's bytes, not in the editor's: behind 700
        // umlauts, two bytes each in the editor, it is still within the first 1024.
        document.Open(std::string(700, '\xe4') + "<meta charset=windows-1252>");
        memo->SendScintilla(Sci::SCI_GOTOPOS, memo->SendScintilla(Sci::SCI_GETLENGTH) - 1);
        for (int key = 0; key < 12; ++key)
            QTest::keyClick(memo.get(), Qt::Key_Backspace);
        typeText(*memo, QStringLiteral("koi8-r"));
        memo->SendScintilla(Sci::SCI_GOTOPOS, memo->SendScintilla(Sci::SCI_GETLENGTH));
        typeText(*memo, QStringLiteral("ü"));
        QCOMPARE(document.GetText(), std::string(700, '\xe4') + "<meta charset=koi8-r>&#252;");

        // "Neu" is Windows-1252 again.
        document.Open("<meta charset=utf-8>");
        document.Clear();
        typeText(*memo, QStringLiteral("ü"));
        QCOMPARE(document.GetText(), std::string("\xfc"));

        // Opening a page decides anew, whatever was typed before.
        typeText(*memo, QStringLiteral("<meta charset=windows-1252>"));
        document.Open("\xc3\xa4");
        QCOMPARE(document.GetEncoding(), Encoding::Utf8);
        QCOMPARE(heldByWidget(*memo), QByteArray("\xc3\xa4"));
    }

    // QScintilla would count the caret's column from the start of its line after every key, for
    // a signal that reports it: at the end of a long line that is most of the key's cost. The
    // editor reports no column, so nothing counts it.
    void aKeyAtTheEndOfALongLineCountsNoColumn()
    {
        std::string line;
        while (line.size() < 100000)
            line += "<td>Zelle \xe4\xf6\xfc</td>";
        QVERIFY(memo->replaceText(line));
        memo->SendScintilla(Sci::SCI_DOCUMENTEND);
        memo->repaint();
        QSignalSpy columns(memo.get(), &QsciScintilla::cursorPositionChanged);
        typeText(*memo, QStringLiteral("x"));
        memo->repaint();
        QVERIFY(memo->text().ends_with("</td>x"));
        QCOMPARE(memo->SendScintilla(Sci::SCI_GETCURRENTPOS),
                 memo->SendScintilla(Sci::SCI_GETLENGTH));
        QCOMPARE(columns.count(), 0);
    }

    // Assistive tools count in UTF-16 code units. Whatever is typed, deleted or undone before,
    // at or after the place last counted, each count is that of the text up to it.
    void offsetsFollowEveryEdit()
    {
        const QStringList pieces{QStringLiteral("a"),    QStringLiteral("ä"),
                                 QStringLiteral("€"),    QStringLiteral("𝄞"),
                                 QStringLiteral("\r\n"), QStringLiteral("<td>Zelle äöü</td>")};
        QVERIFY(memo->replaceText("<p>Gr\xfc\xdf"
                                  "e</p>\r\nZeile 2"));
        MemoOffsets& offsets = memo->Offsets();
        QRandomGenerator random(26);
        const auto held = [&] { return QString::fromUtf8(heldByWidget(*memo)); };
        const auto positionOf = [&](qsizetype units) {
            return long(held().left(units).toUtf8().size());
        };
        // A place between two characters, never inside a surrogate pair, and never inside a CR LF:
        // no key gets there, and Scintilla 3's count of a line goes wrong when such a CR LF is
        // split by a deletion.
        const auto someUnits = [&] {
            const QString text = held();
            qsizetype at = random.bounded(int(text.size()) + 1);
            if (at > 0 && at < text.size() &&
                (text[at].isLowSurrogate() || (text[at - 1] == u'\r' && text[at] == u'\n')))
                --at;
            return at;
        };
        for (int round = 0; round < 400; ++round) {
            const int what = random.bounded(4);
            if (what == 0 || held().isEmpty()) {
                const QByteArray piece = pieces[random.bounded(int(pieces.size()))].toUtf8();
                memo->SendScintilla(Sci::SCI_INSERTTEXT, positionOf(someUnits()),
                                    piece.constData());
            } else if (what == 1) {
                long from = positionOf(someUnits()), to = positionOf(someUnits());
                if (from > to)
                    std::swap(from, to);
                memo->SendScintilla(Sci::SCI_DELETERANGE, from, to - from);
            } else if (what == 2) {
                memo->SendScintilla(Sci::SCI_UNDO);
            } else {
                memo->SendScintilla(Sci::SCI_GOTOPOS, positionOf(someUnits()));
                QTest::keyClick(memo.get(), Qt::Key_Backspace);
            }
            for (int count = 0; count < 3; ++count) {
                const qsizetype units = someUnits();
                QCOMPARE(offsets.Offset(positionOf(units)), int(units));
                const qsizetype other = someUnits();
                QCOMPARE(offsets.Position(int(other)), positionOf(other));
            }
        }
    }

    // Each layer of marks has its own indicator and look; marking or clearing one leaves the
    // others' marks where they are.
    void markLayersLeaveEachOther()
    {
        QVERIFY(memo->replaceText("<p>Ein Wort</p>\r\n<img src=\"a.jpg\">\r\n"));
        using Layer = Memo::MarkLayer;
        const auto marked = [&](Layer layer) {
            std::vector<long> at;
            const int indicator = memo->markIndicator(layer);
            for (long position = 0;
                 indicator >= 0 && position < memo->SendScintilla(Sci::SCI_GETLENGTH); ++position)
                if (memo->SendScintilla(Sci::SCI_INDICATORVALUEAT, indicator, position))
                    at.push_back(position);
            return at;
        };
        memo->markPlaces(Layer::Spelling, {{1, 8}});
        memo->markPlaces(Layer::Structure, {{1, 1}});
        memo->markPlaces(Layer::Links, {{2, 1}});
        const std::vector<long> spelling{7, 8, 9, 10}, tag{0, 1, 2};
        QCOMPARE(marked(Layer::Spelling), spelling);
        QCOMPARE(marked(Layer::Structure), tag);
        QCOMPARE(marked(Layer::Links).size(), std::size_t(17));
        memo->clearMarks(Layer::Structure);
        QVERIFY(marked(Layer::Structure).empty());
        QCOMPARE(marked(Layer::Spelling), spelling);
        QCOMPARE(marked(Layer::Links).size(), std::size_t(17));
        memo->markPlaces(Layer::Spelling, {});
        QVERIFY(marked(Layer::Spelling).empty());
        QCOMPARE(marked(Layer::Links).size(), std::size_t(17));

        struct Look {
            Layer layer;
            long style;
            QColor colour;
        };
        QSet<int> indicators;
        for (const Look& look :
             {Look{Layer::Spelling, Sci::INDIC_SQUIGGLE, QColor(0xd0, 0x10, 0x10)},
              Look{Layer::Structure, Sci::INDIC_SQUIGGLE, QColor(0xe8, 0x80, 0x00)},
              Look{Layer::Links, Sci::INDIC_DASH, QColor(0x10, 0x50, 0xd0)}}) {
            const int indicator = memo->markIndicator(look.layer);
            indicators.insert(indicator);
            QCOMPARE(memo->SendScintilla(Sci::SCI_INDICGETSTYLE, indicator), look.style);
            const long bgr = memo->SendScintilla(Sci::SCI_INDICGETFORE, indicator);
            QCOMPARE(QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff), look.colour);
        }
        QCOMPARE(indicators.size(), 3);
    }

    // After every change, the editor tells which bytes of its text are new: all before and after
    // them is what was there before. Typing, deleting, undo steps of several changes and appends.
    void changesTellTheirRange()
    {
        QVERIFY(memo->replaceText("<p>Gr\xfc\xdf"
                                  "e</p>\r\nZeile 2\r\n"));
        QSignalSpy told(memo.get(), &Memo::changed);
        DocumentBuffer buffer(*memo);
        QRandomGenerator random(37);
        for (int round = 0; round < 200; ++round) {
            const QByteArray before = heldByWidget(*memo);
            told.clear();
            const long length = long(before.size());
            const long at = length ? random.bounded(int(length) + 1) : 0;
            switch (random.bounded(5)) {
            case 0:
                memo->SendScintilla(Sci::SCI_GOTOPOS, at);
                typeText(*memo, QStringLiteral("äb"));
                break;
            case 1:
                memo->SendScintilla(Sci::SCI_GOTOPOS, at);
                QTest::keyClick(memo.get(), Qt::Key_Delete);
                break;
            case 2: memo->SendScintilla(Sci::SCI_DELETERANGE, at / 2, (length - at) / 3); break;
            case 3: buffer.AppendLine("<tr>"); break;
            default:
                if (!memo->SendScintilla(Sci::SCI_CANUNDO))
                    continue;
                memo->SendScintilla(Sci::SCI_UNDO);
            }
            const QByteArray after = heldByWidget(*memo);
            if (after == before)
                continue;
            QTRY_VERIFY(!told.isEmpty());
            const long start = told.last().at(0).toLongLong();
            const long end = told.last().at(1).toLongLong();
            QVERIFY2(0 <= start && start <= end && end <= after.size(),
                     qPrintable(QStringLiteral("%1 %2").arg(start).arg(end)));
            QCOMPARE(after.left(start), before.left(start));
            const qsizetype tail = after.size() - end;
            QVERIFY(tail <= before.size() - start);
            QCOMPARE(after.right(tail), before.right(tail));
        }
    }

private:
    std::unique_ptr<Memo> memo;
};

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
