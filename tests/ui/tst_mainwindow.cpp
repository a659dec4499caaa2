// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "Clipboard.h"
#include "Memo.h"
#include "PageSearch.h"
#include "PushButton.h"
#include "RecoveryFolder.h"
#include "Shell.h"
#include "Unit1.h"
#include "Unit10.h"
#include "Unit11.h"
#include "Unit12.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit6.h"
#include "Unit7.h"
#include "Unit8.h"
#include "Unit9.h"
#include "WindowTest.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringEncoder>
#include <QToolTip>
#include <QtTest>

using namespace pagoro;

// Drives the real main window and its dialogs with clicks, key presses and pointer moves, then
// compares the editor's bytes, the saved files, the focus and the message boxes with what is
// expected. The windows are created once before the first test and destroyed after the last, so
// tests share them and rely on init() to bring them back to the starting state. Modal dialogs are
// answered through the shared queue `answers`. It has to be filled before the click that opens the
// dialog, because that click returns only when the dialog has closed. Private helpers open, save
// and read back pages around this.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // If this check fails, Qt Test runs none of the test functions, so they can use the form
    // pointers without testing them for null.
    void initTestCase() { QVERIFY(startWindows()); }

    void cleanupTestCase() { DestroyForms(); }

    // Runs before every test function and again before every data row. Tests count on what it
    // restores, such as an empty page and the focus on Button1. If it fails, the test that would
    // follow is not run.
    void init() { QVERIFY(backToTheMainWindow()); }

    void startsWithOnlyTheMainWindowAndTheFocusOnNeu()
    {
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Pagoro 1.1"));
        QCOMPARE(Form1->Button1->text(), QStringLiteral("Neu"));
        QCOMPARE(QApplication::focusWidget(), Form1->Button1);
        QCOMPARE(Form1->HPQT->text(), std::string());
        QCOMPARE(Form1->ScrollBox1->verticalScrollBar()->value(), 0);
        // Comparing two truth values checks both directions at once: Form1 has to be visible and
        // every other top-level window has to be hidden.
        for (QWidget* w : QApplication::topLevelWidgets())
            QCOMPARE(w->isVisible(), w == Form1);
    }

    void elementButtonsAppendAtTheEnd_data()
    {
        // The number counts from 1 and is turned into a button by buttonNumber().
        QTest::addColumn<int>("button");
        QTest::addColumn<QByteArray>("piece");
        QTest::newRow("Zeilenumbruch") << 9 << QByteArray("<br>");
        QTest::newRow("Absatz") << 10 << QByteArray("<p>");
        QTest::newRow("Trennlinie") << 11 << QByteArray("<hr>");
        QTest::newRow("Tabelleneintrag (A)") << 14 << QByteArray("<tr>\r\n");
        QTest::newRow("Tabelleneintrag (E)") << 17 << QByteArray("</tr>\r\n");
        QTest::newRow("Grundgerüst (E)") << 19 << QByteArray("</body>\r\n</html>");
        QTest::newRow("Zelle Ende") << 20 << QByteArray("</td>");
        QTest::newRow("Kopfzelle Ende") << 21 << QByteArray("</th>");
    }

    void elementButtonsAppendAtTheEnd()
    {
        QFETCH(int, button);
        QFETCH(QByteArray, piece);
        typeIntoPage("abc\nd");
        // Moves the caret to the start and selects the first word. A piece inserted at the caret,
        // or one that replaced the selection, would give a different text from the one expected
        // below.
        Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
        Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_WORDRIGHTEXTEND);
        QTest::mouseClick(buttonNumber(button), Qt::LeftButton);
        // The typed line feed is stored as CR LF, so the row for button 9 expects "abc\r\nd<br>".
        QCOMPARE(Form1->HPQT->text(), "abc\r\nd" + piece.toStdString());
        // The click leaves the focus on the button and does not pass it to the editor.
        QCOMPARE(QApplication::focusWidget(), buttonNumber(button));
    }

    void neuClearsWithoutAQuestion()
    {
        typeIntoPage("x");
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(Form1->HPQT->text(), std::string());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void dialogButtonsShowTheirDialogs_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QWidget*>("dialog");
        // The casts are needed because the column is declared as QWidget*, and Qt Test insists
        // that each value has exactly the column's type. The form pointers are read when the rows
        // are built, which is after initTestCase() has created the forms.
        QTest::newRow("Grundgerüst (A)") << 5 << static_cast<QWidget*>(Form2);
        QTest::newRow("Text") << 6 << static_cast<QWidget*>(Form3);
        QTest::newRow("Link") << 7 << static_cast<QWidget*>(Form7);
        QTest::newRow("Bild") << 8 << static_cast<QWidget*>(Form6);
        QTest::newRow("Hintergrund") << 12 << static_cast<QWidget*>(Form8);
        QTest::newRow("Tabelle") << 13 << static_cast<QWidget*>(Form9);
        QTest::newRow("Zelle Anfang") << 15 << static_cast<QWidget*>(Form10);
        QTest::newRow("Kopfzelle Anfang") << 16 << static_cast<QWidget*>(Form11);
        QTest::newRow("Laufzeile") << 18 << static_cast<QWidget*>(Form12);
    }

    void dialogButtonsShowTheirDialogs()
    {
        QFETCH(int, button);
        QFETCH(QWidget*, dialog);
        // The dialogs are not modal: the click returns while the dialog is open, and the main
        // window can be activated again further down.
        buttonNumber(button)->click();
        QVERIFY(dialog->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // Opening a dialog must not put anything into the page yet.
        QCOMPARE(Form1->HPQT->text(), std::string());
        // A second press only brings it to the front again, where it was.
        const QPoint where = dialog->pos();
        QVERIFY(activate(Form1));
        buttonNumber(button)->click();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QCOMPARE(dialog->pos(), where);
    }

    void tabRunsThroughTheButtonsByNumberThenTheEditor()
    {
        Form1->Button1->setFocus(Qt::TabFocusReason);
        QList<QWidget*> expected;
        // The order follows the numbers and not the position on screen: Button12 sits near the
        // top, yet comes after Button11.
        for (int n = 2; n <= 21; ++n)
            expected << buttonNumber(n);
        expected << Form1->HPQT; // which takes Tab for itself
        for (QWidget* next : expected) {
            // The key goes to whatever has the focus now, so a wrong step is reported at once with
            // the name of the button that should have been next.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == next, qPrintable(next->objectName()));
        }
        // Going backwards from the first button wraps round to the editor, the last stop in the
        // chain. The editor cannot be left with Tab, so this direction is tried from Button1.
        Form1->Button1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Form1->Button1, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), Form1->HPQT);
    }

    void tabInTheEditorTypesATab()
    {
        Form1->HPQT->setFocus();
        QTest::keyClick(Form1->HPQT, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->HPQT);
        QCOMPARE(Form1->HPQT->text(), std::string("\t"));
    }

    void focusedButtonIsScrolledIntoView()
    {
        QScrollBar* bar = Form1->ScrollBox1->verticalScrollBar();
        // Without something to scroll, value and maximum would both be 0 and the comparison below
        // would hold without any scrolling.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(0);
        QVERIFY(!Form1->ScrollBox1->horizontalScrollBar()->isVisible());
        Form1->Button19->setFocus(Qt::TabFocusReason); // "Grundgerüst (E)", the lowest
        QCOMPARE(bar->value(), bar->maximum());
        Form1->Button11->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Form1->Button11, Qt::Key_Tab); // to "Hintergrund", near the top
        QCOMPARE(QApplication::focusWidget(), Form1->Button12);
        // The visible part in the coordinates of the scrolled content: with the bar at 40 and a
        // viewport 300 high it covers the rows 40 to 339. The left edge is 0 because there is no
        // horizontal scrolling.
        const QRect shown(QPoint(0, bar->value()), Form1->ScrollBox1->viewport()->size());
        QVERIFY(shown.contains(Form1->Button12->geometry()));
    }

    void enterAndSpaceClickTheFocusedButtonAndEscapeDoesNothing()
    {
        Form1->Button9->setFocus(Qt::TabFocusReason);
        // Return, Enter on the keypad and Space click the button once each. Shift+Return and
        // Escape do not, so five key presses leave exactly three pieces.
        QTest::keyClick(Form1->Button9, Qt::Key_Return);
        QTest::keyClick(Form1->Button9, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(Form1->Button9, Qt::Key_Space);
        QTest::keyClick(Form1->Button9, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(Form1->Button9, Qt::Key_Escape);
        QCOMPARE(Form1->HPQT->text(), std::string("<br><br><br>"));
        QVERIFY(Form1->isVisible());
    }

    void hintsOnlyOnTheTwoRowButtons()
    {
        for (int n = 1; n <= 21; ++n) {
            const QString expected = n == 14   ? QStringLiteral("Tabelleneintrag (Anfang)")
                                     : n == 17 ? QStringLiteral("Tabelleneintrag (Ende)")
                                               : QString();
            QCOMPARE(buttonNumber(n)->toolTip(), expected);
        }
    }

    void hintShowsBelowTheButtonAfterTheDelay()
    {
        // The pointer can only rest on the button once it has been scrolled into view.
        Form1->ScrollBox1->ensureWidgetVisible(Form1->Button14, 0, 0);
        QElapsedTimer resting;
        // Started before the pointer moves, so the measured time includes the whole delay. A slow
        // machine can only make it longer, which the lower limit below allows.
        resting.start();
        QTest::mouseMove(Form1->Button14);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 3000);
        QCOMPARE_GE(resting.elapsed(), PushButton::kHintDelayMs);
        QCOMPARE(QToolTip::text(), QStringLiteral("Tabelleneintrag (Anfang)"));
        const QWidget* tip = tipLabel();
        QVERIFY(tip);
        // The button's height, mapped to the screen, is the first row of pixels under it, and that
        // is where the top of the hint must be.
        QCOMPARE(tip->y(), Form1->Button14->mapToGlobal(QPoint(0, Form1->Button14->height())).y());
        // Nothing touches the pointer or the keyboard here: the hint has to go by itself once its
        // time is over, with two seconds to spare.
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), PushButton::kHintDurationMs + 2000);

        // Button13 has no hint. Waiting twice the delay gives a wrong one enough time to appear.
        QTest::mouseMove(Form1->Button13);
        QVERIFY(
            !QTest::qWaitFor([] { return QToolTip::isVisible(); }, PushButton::kHintDelayMs * 2));
    }

    // A key goes to the focused control of the active window, wherever the pointer rests.
    void anyKeyPressClosesTheHint_data()
    {
        QTest::addColumn<QWidget*>("dialog"); // made active first, if any
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("Shift alone, main window")
            << static_cast<QWidget*>(nullptr) << int(Qt::Key_Shift) << QString();
        QTest::newRow("unbound F2, main window")
            << static_cast<QWidget*>(nullptr) << int(Qt::Key_F2) << QString();
        // The editor is not a dialog. It stands in this column to be given the focus inside the
        // main window.
        QTest::newRow("letter into the page editor")
            << static_cast<QWidget*>(Form1->HPQT) << int(Qt::Key_A) << QStringLiteral("a");
        QTest::newRow("digit into a dialog's field")
            << static_cast<QWidget*>(Form9) << int(Qt::Key_1) << QStringLiteral("1");
    }

    void anyKeyPressClosesTheHint()
    {
        QFETCH(QWidget*, dialog);
        QFETCH(int, key);
        QFETCH(QString, text);
        // Three cases: Form9 is opened through its button and waited for, the editor only takes
        // the focus, and a null pointer leaves the focus where init() put it.
        if (dialog == Form9) {
            Form1->Button13->click();
            QVERIFY(QTest::qWaitForWindowActive(Form9));
        } else if (dialog) {
            dialog->setFocus();
        }
        Form1->ScrollBox1->ensureWidgetVisible(Form1->Button17, 0, 0);
        // The pointer goes to the neighbouring button first, so that the second move really enters
        // Button17 even if the pointer was left there by the previous row.
        QTest::mouseMove(Form1->Button16);
        QTest::mouseMove(Form1->Button17);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 3000);
        QElapsedTimer shown;
        shown.start();

        // Taken only now, when the dialog, if there is one, is active. The key is sent to this
        // control and not to the button under the pointer.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::sendKeyEvent(QTest::Click, focused, Qt::Key(key), text, Qt::NoModifier);
        // The wait is longer than a hint's own duration, so a hint that ignored the key and merely
        // ran out gets past this line and is caught by the time limit on the next one.
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), PushButton::kHintDurationMs + 2000);
        QCOMPARE_LT(shown.elapsed(), PushButton::kHintDurationMs / 2);
    }

    // The pointer resting on a hinted button shows its hint also while a dialog is active.
    void hintsShowWhileADialogIsActive()
    {
        Form1->Button13->click();
        QVERIFY(QTest::qWaitForWindowActive(Form9));
        for (PushButton* button : {Form1->Button14, Form1->Button17}) {
            Form1->ScrollBox1->ensureWidgetVisible(button, 0, 0);
            QTest::mouseMove(button);
            QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 3000);
            QCOMPARE(QToolTip::text(), button->toolTip());
            // Hidden by hand, so that the hint seen in the next round can only be the next
            // button's own.
            QToolTip::hideText();
            QTRY_VERIFY(!QToolTip::isVisible());
        }
        QVERIFY(Form9->isActiveWindow());
    }

    void minimisingTheMainWindowTakesItsDialogsAlong()
    {
        Form1->Button5->click();
        Form1->Button13->click();
        Form1->showMinimized();
        // Both dialogs have to disappear with the main window and to return with it. Form3 was
        // never opened, so restoring must not bring it up.
        QTRY_VERIFY(!Form2->isVisible() && !Form9->isVisible());
        Form1->showNormal();
        QTRY_VERIFY(Form2->isVisible() && Form9->isVisible());
        QVERIFY(!Form3->isVisible());
    }

    void bufferFullShowsTheErrorBoxAndReturnsTheFocus()
    {
        typeIntoPage("abc");
        // The page already holds 3 bytes and the button's piece "<tr>\r\n" has 6. Together that is
        // 9, more than the 4 allowed, so the piece is refused whole and "abc" stays as it was.
        Form1->HPQT->setCapacity(4);
        Form1->Button14->setFocus(Qt::TabFocusReason);
        const ModalBox box = clickAndCatchModal(Form1->Button14, answers);
        QCOMPARE(box.text, QStringLiteral("Text überschreitet Memo-Kapazität."));
        QCOMPARE(box.title, QApplication::applicationName());
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, 1);
        QCOMPARE(Form1->HPQT->text(), std::string("abc"));
        // The focus widget belongs to the active window, so the main window has to be active again
        // before the focus can be compared.
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(QApplication::focusWidget(), Form1->Button14);
    }

    void openAndSaveThroughTheFileDialogs()
    {
        QTemporaryDir dir;
        // The name has no extension, and the file is read back under exactly this name, so none
        // may be added when saving.
        const QString page = dir.filePath(QStringLiteral("seite"));
        typeIntoPage("<p>\xe4");
        Form1->Button9->click();

        runFileDialog(Form1->Button3, page);
        QFile saved(page);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The byte 0xE4 goes to the file as it was typed, and no line end is added after the last
        // piece.
        QCOMPARE(saved.readAll(), QByteArray("<p>\xe4<br>"));

        // Empties the page, so that the text compared after opening can only have come from the
        // file.
        Form1->Button1->click();
        runFileDialog(Form1->Button2, page);
        QCOMPARE(Form1->HPQT->text(), std::string("<p>\xe4<br>"));
        QCOMPARE(Form1->OpenDialog1.fileName(), page);
        QCOMPARE(Form1->SaveDialog1.fileName(), page);
    }

    // An opened UTF-8 page takes typing and the buttons' pieces in UTF-8; "Neu" is Windows-1252.
    void aUtf8PageStaysUtf8()
    {
        QTemporaryDir dir;
        const QString opened = dir.filePath(QStringLiteral("utf8.html"));
        const QString saved = dir.filePath(QStringLiteral("gespeichert.html"));
        // Besides valid UTF-8 the page holds a lone 0xFC, which is not valid there and must still
        // come back unchanged. The literal is split before the "e" because that letter is a
        // hexadecimal digit and would otherwise be taken into the escape \x9f.
        const QByteArray page = "<meta charset=\"utf-8\">\r\n<p>Gr\xc3\xbc\xc3\x9f"
                                "e \xfc</p>\r\n";
        QFile file(opened);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(page) == page.size());
        file.close();

        runFileDialog(Form1->Button2, opened);
        // The text is given as Windows-1252 bytes, 0xFC for ü and 0x80 for €. In this page they
        // become the UTF-8 bytes C3 BC and E2 82 AC.
        typeIntoPage("\xfc\x80");
        Form1->Button9->click();
        runFileDialog(Form1->Button3, saved);
        QFile written(saved);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), page + "\xc3\xbc\xe2\x82\xac<br>");

        // A new page forgets the encoding of the one before it: the same ü is now held as the
        // single byte 0xFC.
        Form1->Button1->click();
        typeIntoPage("\xfc");
        QCOMPARE(Form1->HPQT->text(), std::string("\xfc"));
    }

    void aUtf16PageStaysUtf16_data()
    {
        QTest::addColumn<QStringConverter::Encoding>("encoding");
        QTest::newRow("little endian") << QStringConverter::Utf16LE;
        QTest::newRow("big endian") << QStringConverter::Utf16BE;
    }

    // Saved, and kept when "Neu" clears it, in its own byte order; the page's bytes come back.
    void aUtf16PageStaysUtf16()
    {
        QFETCH(QStringConverter::Encoding, encoding);
        QTemporaryDir dir;
        // The encoder writes no byte order mark by itself, so the page spells it out as U+FEFF.
        // The pieces encoded further down therefore carry none and can be joined to the page.
        QStringEncoder encode(encoding);
        // The declaration names another encoding on purpose: the byte order mark has to win. The
        // emoji lies outside the basic plane and takes two 16-bit units.
        const QByteArray page = encode(QStringLiteral("\uFEFF<meta charset=\"windows-1252\">\r\n"
                                                      "<p>Grüße → 😀</p>\r\n"));
        const QDir kept(QFile::decodeName(RecoveryFolderPath().c_str()));
        // Listed before the page is opened, so that files left by earlier tests are not mistaken
        // for the one this test causes.
        const QStringList before = kept.entryList(QDir::Files);

        const QString saved = openPage(dir, page);
        // Inside the editor the page is UTF-8, its mark being the three bytes EF BB BF. UTF-16
        // returns only when it is written.
        QCOMPARE(Form1->HPQT->text().substr(0, 3), std::string("\xef\xbb\xbf"));
        typeIntoPage("\xfc\x80");
        Form1->Button9->click();
        runFileDialog(Form1->Button3, saved);
        const QByteArray expected = page + encode(QStringLiteral("ü€<br>"));
        QCOMPARE(readBytes(saved), expected);

        // Changes the page again after it was saved. The copy in the recovery folder must contain
        // this last character, which tells it from the saved file.
        typeIntoPage("!");
        Form1->Button1->click();
        // Looks again and again until a new file with exactly these bytes is there, or the time
        // runs out.
        QTRY_VERIFY([&] {
            for (const QString& name : kept.entryList(QDir::Files))
                if (!before.contains(name) &&
                    readBytes(kept.filePath(name)) == expected + encode(u"!"))
                    return true;
            return false;
        }());
    }

    void aPageOfAnotherEncodingTakesReferences_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("ISO-8859-15") << QByteArray("<meta charset=\"ISO-8859-15\">\r\n"
                                                   "<p>\xa4 \xbd \xfc</p>\r\n");
        QTest::newRow("Shift_JIS") << QByteArray("<meta http-equiv=\"Content-Type\" "
                                                 "content=\"text/html; charset=Shift_JIS\">\r\n"
                                                 "<p>\x93\xfa\x96\x7b\x82\xa0</p>\r\n");
        QTest::newRow("KOI8-R") << QByteArray("<meta charset=koi8-r>\r\n<p>\xf0\xd2\xc9</p>\r\n");
    }

    // Its bytes come back as they were; whatever is typed, pasted, replaced or appended beyond
    // ASCII is a character reference, which the page's encoding reads as the character meant.
    void aPageOfAnotherEncodingTakesReferences()
    {
        QFETCH(QByteArray, page);
        QTemporaryDir dir;
        // A single byte is taken from just after "<p>", 3 being the length of that tag. In the
        // Shift_JIS row it is the first half of a two-byte character, so the search has to work on
        // what the editor shows and not on the character meant.
        const QString saved = openPage(dir, page);
        // Found as shown.
        const QString shown = codepage::decode(page.mid(page.indexOf("<p>") + 3, 1).toStdString());
        QCOMPARE(FindText(*Form1->HPQT, shown, {true, false}, false), Found::Ahead);
        typeIntoPage("\xfc\x80");
        putOnClipboard(QStringLiteral("→ß"));
        QTest::keyClick(Form1->HPQT, Qt::Key_V, Qt::ControlModifier);
        Form1->Button9->click();
        // Each page has one "</p>", hence one replacement. The ä in the new text is beyond ASCII
        // and is stored as &#228;.
        QCOMPARE(ReplaceEvery(*Form1->HPQT, QStringLiteral("</p>"), QStringLiteral("ä</p>"), {}),
                 1);
        runFileDialog(Form1->Button3, saved);
        // ü and € were typed, → and ß pasted, and the button came last, which gives 252, 8364,
        // 8594 and 223 before "<br>". The page is copied because replace() changes the array it is
        // called on.
        QCOMPARE(readBytes(saved),
                 QByteArray(page).replace("</p>", "&#228;</p>") + "&#252;&#8364;&#8594;&#223;<br>");
    }

    // Steps: p pastes 1100 bytes before the declaration, pushing it out of the first 1024 bytes;
    // e pastes `label` over the declaration's charset; d deletes the comment before it; m deletes
    // the byte order mark; z and y are Ctrl+Z and Ctrl+Y. The page is read after each step, as a
    // snapshot does. Then "ü→" is typed at the end.
    void theDeclarationChangesOnlyWithItsText_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QByteArray>("label");
        QTest::addColumn<QByteArray>("saved"); // before what is typed at the end
        QTest::addColumn<bool>("utf8");        // what is typed at the end
        const QByteArray mark = "\xef\xbb\xbf", filler(1100, 'x');
        const QByteArray marked = mark + "<meta charset=\"windows-1252\">\r\n<p>\xe2\x86\x92</p>";
        const QByteArray markedUtf8 = mark + "<meta charset=\"utf-8\">\r\n<p>\xe2\x86\x92</p>";
        const QByteArray plain = "<meta charset=\"windows-1252\">\r\n<p>\xfc</p>";
        const QByteArray plainUtf8 = "<meta charset=\"utf-8\">\r\n<p>\xc3\xbc</p>";
        // The comment takes 4 + 1100 + 3 = 1107 bytes, so the declaration behind it starts beyond
        // the first 1024.
        const QByteArray further =
            "<!--" + filler + "--><meta charset=windows-1252><p>\xc3\xbc</p>";
        // The filler goes in at 3, directly after the three bytes of the mark. Rows that insert
        // work on a copy, since insert() would change the array the other rows use.
        QTest::newRow("mark: paste")
            << marked << "p" << QByteArray() << QByteArray(marked).insert(3, filler) << true;
        QTest::newRow("mark: paste, undo") << marked << "pz" << QByteArray() << marked << true;
        QTest::newRow("mark: paste, undo, redo")
            << marked << "pzy" << QByteArray() << QByteArray(marked).insert(3, filler) << true;
        QTest::newRow("mark: paste, undo, redo, undo")
            << marked << "pzyz" << QByteArray() << marked << true;
        // With the mark in place the new label changes only its own text: the page stays UTF-8 and
        // the arrow keeps its three bytes.
        QTest::newRow("mark: declaration edited")
            << markedUtf8 << "e" << QByteArray("windows-1252") << QByteArray(marked) << true;
        QTest::newRow("mark: declaration edited, paste, undo")
            << markedUtf8 << "epz" << QByteArray("windows-1252") << QByteArray(marked) << true;
        QTest::newRow("mark deleted")
            << markedUtf8 << "m" << QByteArray() << markedUtf8.mid(3) << true;
        // Without the mark the declaration decides. Windows-1252 has no arrow, so the one in the
        // page turns into &#8594; when the label changes.
        QTest::newRow("mark deleted, then the declaration edited")
            << markedUtf8 << "me" << QByteArray("windows-1252")
            << plain.left(plain.indexOf("<p>")) + "<p>&#8594;</p>" << false;
        QTest::newRow("no mark: paste, undo") << plain << "pz" << QByteArray() << plain << false;
        // The declaration ends up at byte 1100, out of reach of a fresh look at the first 1024,
        // yet the page keeps the encoding it had.
        QTest::newRow("no mark: paste, undo, redo")
            << plain << "pzy" << QByteArray() << filler + plain << false;
        // A new label converts the page: the ü changes from the byte FC to C3 BC. Undoing the edit
        // converts it back, as the next row shows.
        QTest::newRow("no mark: declaration edited")
            << plain << "e" << QByteArray("utf-8") << plainUtf8 << true;
        QTest::newRow("no mark: declaration edited, undo")
            << plain << "ez" << QByteArray("utf-8") << plain << false;
        QTest::newRow("no mark: declaration edited, undo, redo")
            << plain << "ezy" << QByteArray("utf-8") << plainUtf8 << true;
        // The undo takes back the paste only. The edited label stays, and UTF-8 with it.
        QTest::newRow("no mark: declaration edited, paste, undo")
            << plain << "epz" << QByteArray("utf-8") << plainUtf8 << true;
        QTest::newRow("no mark: paste, declaration edited, undo both")
            << plain << "pezz" << QByteArray("utf-8") << plain << false;
        // Deleting the comment brings a windows-1252 declaration within the first 1024 bytes. Its
        // own text has not changed, so the page remains UTF-8.
        QTest::newRow("no mark: a declaration from further on comes in")
            << further << "d" << QByteArray() << further.mid(further.indexOf("<meta")) << true;
    }

    void theDeclarationChangesOnlyWithItsText()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, steps);
        QFETCH(QByteArray, label);
        QFETCH(QByteArray, saved);
        QFETCH(bool, utf8);
        QTemporaryDir dir;
        const QString written = openPage(dir, page);
        Memo* editor = Form1->HPQT;
        editor->setFocus();
        // Reads the editor's buffer itself, so an offset found here is the position that
        // Scintilla's messages expect. The bytes are copied, because the pointer holds only until
        // the text changes.
        const auto held = [editor] {
            return QByteArray(reinterpret_cast<const char*>(editor->SendScintilla(
                                  QsciScintillaBase::SCI_GETCHARACTERPOINTER)),
                              qsizetype(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH)));
        };
        const auto paste = [editor](const QString& text) {
            putOnClipboard(text);
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        };
        for (const QChar step : steps) {
            if (step == u'p') {
                // Puts the caret right before the declaration: at 0 in a page that starts with it,
                // at 3 behind a mark.
                editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                                      long(held().indexOf("<meta")));
                paste(QString(1100, u'x'));
            } else if (step == u'e') {
                // Skips the 8 characters of "charset=" and the opening quote if there is one, so
                // that only the label is selected and the quotes stay.
                const long start =
                    long(held().indexOf("charset=") + 8 + (held().contains("charset=\"") ? 1 : 0));
                long end = start;
                // The label ends at a quote, a closing bracket or a space. A page used with this
                // step must contain one of them after its label, as nothing else stops the loop.
                while (QByteArray("\"> ").indexOf(held().at(end)) < 0)
                    ++end;
                editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, start, end);
                paste(QString::fromLatin1(label));
            } else if (step == u'd') {
                // The 3 takes in the "-->" itself, so the whole comment goes in one deletion and
                // one undo step.
                editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, 0L,
                                      long(held().indexOf("-->") + 3));
                QTest::keyClick(editor, Qt::Key_Delete);
            } else if (step == u'm') {
                editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
                // The mark is a single character to the editor, so one Delete removes its three
                // bytes together.
                QTest::keyClick(editor, Qt::Key_Delete);
            } else {
                // Everything other than z counts as a redo here, so the steps may contain only the
                // six letters listed.
                QTest::keyClick(editor, step == u'z' ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
            }
            // Read after every step, as a snapshot of the page may be taken.
            QVERIFY(!editor->text().empty());
        }
        typeIntoPage("\xfc");
        // The arrow does not exist in Windows-1252, in which typeIntoPage() is given its text, so
        // it is sent as a key event that carries the character.
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QStringLiteral("→"),
                            Qt::NoModifier);
        runFileDialog(Form1->Button3, written);
        // The same two characters show which encoding is in force: UTF-8 takes both as they are,
        // while Windows-1252 takes the ü as one byte and the arrow as a reference.
        QCOMPARE(readBytes(written), saved + (utf8 ? "\xc3\xbc\xe2\x86\x92" : "\xfc&#8594;"));
    }

    // Told at once, and the whole file is in the recovery folder before anything could save
    // over it.
    void aFileWithANulIsShownUpToItAndKeptWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nul.html"));
        QByteArray whole(10'485'868, 'x');
        for (qsizetype at = 1000; at < whole.size(); at += 1000)
            whole[at] = '\n';
        // Not a multiple of 1000, so no line feed is overwritten. From here to the end there are
        // 10,485,868 - 5,242,880 = 5,242,988 bytes, the NUL included, which is the rest named in
        // the message.
        whole[5'242'880] = '\0';
        writeBytes(path, whole);
        const QDir kept(QFile::decodeName(RecoveryFolderPath().c_str()));
        const QStringList before = kept.entryList(QDir::Files);
        typeIntoPage("bleibt gesichert");

        // Two modal windows follow from one click: the file dialog is answered from the queue, and
        // the message box after it is the one that gets caught.
        answers.expect(fileDialogAnswer(path));
        const ModalBox box = clickAndCatchModal(Form1->Button2, answers);
        QVERIFY(answers.allAnswered());
        QCOMPARE(box.text, QStringLiteral("Die Datei enthält ein NUL-Zeichen nach 5.242.880 "
                                          "Bytes: der Rest (5.242.988 Bytes) wird nicht gezeigt "
                                          "und beim Speichern nicht geschrieben."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        // Single line feeds are shown as CR LF. There are 5,242 of them before the NUL, so the
        // page is that many bytes longer than the part of the file it shows.
        const QByteArray shown = QByteArray(whole.left(5'242'880)).replace("\n", "\r\n");
        QCOMPARE(Form1->HPQT->text(), shown.toStdString());
        // Counts the new files in the folder by their content and not by their number, since the
        // text typed before opening may be kept there as well.
        const auto wholeKept = [&] {
            QStringList added = kept.entryList(QDir::Files);
            for (const QString& name : before)
                added.removeOne(name);
            return std::count_if(added.begin(), added.end(), [&](const QString& name) {
                return readBytes(kept.filePath(name)) == whole;
            });
        };
        QCOMPARE(wholeKept(), 1);

        // Saves over the file that was opened. It then holds only the part shown, and the complete
        // text exists in the recovery folder alone, still exactly once.
        runFileDialog(Form1->Button3, path);
        QCOMPARE(readBytes(path), shown);
        QCOMPARE(wholeKept(), 1);
    }

    void cancelledFileDialogsDoNothing()
    {
        typeIntoPage("x");
        for (QPushButton* button : {static_cast<QPushButton*>(Form1->Button2),
                                    static_cast<QPushButton*>(Form1->Button3)}) {
            // The name is compared with its own earlier value and not with an empty one, because
            // cancelling has to leave whatever was there.
            const QString before = button == Form1->Button2 ? Form1->OpenDialog1.fileName()
                                                            : Form1->SaveDialog1.fileName();
            // The answer checks that a file dialog really came up before it presses Escape.
            answers.expect([](QWidget* dialog) {
                QVERIFY(qobject_cast<QFileDialog*>(dialog));
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            button->click();
            QVERIFY(answers.allAnswered());
            QVERIFY(!QApplication::activeModalWidget());
            QCOMPARE(button == Form1->Button2 ? Form1->OpenDialog1.fileName()
                                              : Form1->SaveDialog1.fileName(),
                     before);
        }
        QCOMPARE(Form1->HPQT->text(), std::string("x"));
    }

    void openingAMissingFileShowsTheOpenFailure()
    {
        QTemporaryDir dir;
        // The percent sign has to appear in the message as it is. A name used as a format pattern
        // would come out differently.
        const QString missing = dir.filePath(QStringLiteral("100% fehlt"));
        typeIntoPage("bleibt");
        answers.expect(fileDialogAnswer(missing));
        const ModalBox box = clickAndCatchModal(Form1->Button2, answers);
        QCOMPARE(box.text, QStringLiteral("Kann Datei %1 nicht öffnen.").arg(missing));
        QCOMPARE(Form1->HPQT->text(), std::string("bleibt"));
    }

    // The size decides before a byte is read: 2 GiB are refused at once and the page stays.
    void aFileBeyondTheCapacityIsRefusedUnread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gross.html"));
        QFile sparse(path);
        // Setting the size writes no data, so where the file system supports sparse files the
        // 2,147,483,648 bytes take hardly any space.
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(2) << 30));
        sparse.close();
        typeIntoPage("bleibt");
        const qint64 readBefore = bytesReadSoFar();

        answers.expect(fileDialogAnswer(path));
        const ModalBox box = clickAndCatchModal(Form1->Button2, answers);
        QCOMPARE(box.text, QStringLiteral("Text überschreitet Memo-Kapazität."));
        QCOMPARE(Form1->HPQT->text(), std::string("bleibt"));
        // The limit is 64 MiB, not 0, because the file dialog and the program may read other files
        // in the meantime. Reading the page itself would go far beyond it.
        QCOMPARE_LT(bytesReadSoFar() - readBefore, qint64(64) << 20);
    }

    // Its size says 0, its text is there all the same.
    void aFileThatReportsNoSizeIsReadToItsEnd()
    {
        runFileDialog(Form1->Button2, QStringLiteral("/proc/self/status"));
        // The first line and one from further down are both looked for, so a read that stopped
        // early would be noticed.
        QVERIFY(Form1->HPQT->text().starts_with("Name:\t"));
        QVERIFY(Form1->HPQT->text().find("VmPeak:") != std::string::npos);
    }

    void noListOfCompletionsStaysAfterTheOpenDialog()
    {
        QTemporaryDir dir;
        QFile page(dir.filePath(QStringLiteral("seite.html")));
        QVERIFY(page.open(QIODevice::WriteOnly) && page.write("x") == 1);
        page.close();
        bool completionsShown = false;
        // The references stay valid, because the answer runs inside the click below, while both
        // variables still exist.
        answers.expect([&dir, &completionsShown](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            dialog->setDirectory(dir.path());
            // The completions come from the dialog's listing, which is read in the background.
            auto* listing = dialog->findChild<QFileSystemModel*>();
            completionsShown =
                QTest::qWaitFor([&] { return listing->rowCount(listing->index(dir.path())) > 0; });
            // Found by the object name it has in Qt's own file dialog. A dialog supplied by the
            // desktop would have no such child.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Typed in two parts: "seit" makes the list of completions open, and the rest finishes
            // the name while it is showing.
            QTest::keyClicks(name, QStringLiteral("seit"));
            completionsShown = completionsShown && QTest::qWaitFor(popupShown);
            QTest::keyClicks(name, QStringLiteral("e.html"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        Form1->Button2->click();
        QVERIFY(answers.allAnswered());
        // Without this the last check would prove nothing, as a list that never opened cannot stay
        // behind.
        QVERIFY(completionsShown);
        QCOMPARE(Form1->HPQT->text(), std::string("x"));
        QVERIFY(!popupShown());
    }

    void closingTheMainWindowEndsTheEventLoopWithStatusZero()
    {
        // Both timers fire only once the event loop below is running. If closing did not end the
        // loop, the second would end it after five seconds with 99, and the comparison would fail
        // instead of the test hanging.
        QTimer::singleShot(0, Form1, [] { Form1->close(); });
        QTimer::singleShot(5000, Form1, [] { QCoreApplication::exit(99); });
        QCOMPARE(QApplication::exec(), 0);
        // Closing ends the loop but leaves the window on the screen.
        QVERIFY(Form1->isVisible());
    }

private:
    // QVERIFY leaves the function it stands in with a plain return, which is why this returns
    // nothing. A failure marks the test as failed, but the caller carries on.
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    // What the program has read from files so far, in bytes.
    static qint64 bytesReadSoFar()
    {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return -1;
        // Linux lists the counters one to a line, and the number starts after the 7 characters of
        // "rchar: ". The count also includes reads served from the cache. Without the file or the
        // line the result is -1.
        for (const QByteArray& line : io.readAll().split('\n'))
            if (line.startsWith("rchar: "))
                return line.mid(7).toLongLong();
        return -1;
    }

    // A file that cannot be opened gives an empty array, the same as an empty file, so it fails
    // any comparison with expected content.
    static QByteArray readBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool popupShown()
    {
        // Hints have a window type of their own and are not counted, so only lists and menus that
        // pop up are found here.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowType() == Qt::Popup && w->isVisible())
                return true;
        return false;
    }

    static QWidget* tipLabel()
    {
        // The class is private to Qt and can only be recognised by its name. Hidden labels are
        // passed over, so the result is null while no hint is showing.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                return w;
        return nullptr;
    }

    // Takes 1 to 21. The list starts at 0, so number 14 is its entry 13.
    static PushButton* buttonNumber(int n) { return buttons().at(n - 1); }

    // The order is what buttonNumber() relies on: each button has to stand one place before its
    // number. The list is made afresh from Form1 on every call, so the form has to exist by then.
    static QList<PushButton*> buttons()
    {
        return {Form1->Button1,  Form1->Button2,  Form1->Button3,  Form1->Button4,  Form1->Button5,
                Form1->Button6,  Form1->Button7,  Form1->Button8,  Form1->Button9,  Form1->Button10,
                Form1->Button11, Form1->Button12, Form1->Button13, Form1->Button14, Form1->Button15,
                Form1->Button16, Form1->Button17, Form1->Button18, Form1->Button19, Form1->Button20,
                Form1->Button21};
    }

    // Opens the bytes as a page through "Öffnen"; returns a path to save it to.
    QString openPage(const QTemporaryDir& dir, const QByteArray& page)
    {
        const QString opened = dir.filePath(QStringLiteral("seite.html"));
        // The page is saved under a different name from the one it was opened with, so bytes read
        // back after saving cannot be those written here.
        writeBytes(opened, page);
        runFileDialog(Form1->Button2, opened);
        return dir.filePath(QStringLiteral("gespeichert.html"));
    }

    void runFileDialog(QPushButton* button, const QString& path)
    {
        // Queued first, because the click does not return until the dialog has been answered.
        answers.expect(fileDialogAnswer(path));
        button->click();
        // Fails if the dialog never came up and its answer is still waiting. The next check makes
        // sure that no modal window was left open.
        QVERIFY(answers.allAnswered());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Shared by all tests. Whatever a test queues has to be used up within it, or the answer would
    // meet a dialog of a later one.
    ModalAnswers answers;
};

// Creates the application object before any test runs, which the windows need. The include after
// it is required because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
