// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "LineEdit.h"
#include "Memo.h"
#include "PushButton.h"
#include "Shell.h"
#include "Unit1.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "WindowTest.h"

#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

using namespace pagoro;

// The dialogs live as long as the test object's windows do and keep text, chosen option and
// capacity when hidden. Several tests check just that, so init has to undo all of it before each
// test.
class TestComposer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startWindows()); }

    void cleanupTestCase() { DestroyForms(); }

    // Options are reset by clicks, as the user would, so that Qt moves their tab stop along.
    void init()
    {
        // Two tests lower a capacity, this editor's among them. It is restored before anything
        // else is done with the text.
        Form3->Memo1->setCapacity(Memo::kDefaultCapacity);
        Form3->Composed().Clear();
        Form4->Memo1->clear();
        for (auto [window, option] : {std::pair<Form*, QRadioButton*>{Form3, Form3->normal},
                                      std::pair<Form*, QRadioButton*>{Form4, Form4->bold}}) {
            // A click needs a window on the screen, so each dialog is shown for the reset and
            // hidden again by returning to the main window.
            ShowDialog(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            choose(option);
            QVERIFY(option->isChecked());
        }
        QVERIFY(backToTheMainWindow());
    }

    void composerStartsOnNormalAndTabsInOrder()
    {
        // A new window is used because Form3 has been clicked and its tab stop moved by init. Only
        // an untouched one shows what the user meets at first.
        TForm3 fresh(Form1->Document(), Form1->Keeper());
        ShowDialog(&fresh);
        QVERIFY(QTest::qWaitForWindowActive(&fresh));
        QCOMPARE(QApplication::focusWidget(), fresh.normal);
        QVERIFY(fresh.normal->isChecked());
        // Just one of the three options appears in the list, since a group of options counts as a
        // single stop for Tab.
        checkTabCycle({fresh.normal, fresh.Button1, fresh.Button2, fresh.Button3, fresh.Memo1});

        // The chosen option takes the group's place in the cycle.
        choose(fresh.klein);
        checkTabCycle({fresh.klein, fresh.Button1, fresh.Button2, fresh.Button3, fresh.Memo1});
    }

    void emphasisStartsOnItsEditorAndTabsInOrder()
    {
        // Its target is the composed text of Form3, just as for Form4, but nothing is accepted
        // here, so that text stays as it is.
        TForm4 fresh(Form3->Composed(), Form1->Keeper());
        ShowDialog(&fresh);
        QVERIFY(QTest::qWaitForWindowActive(&fresh));
        QCOMPARE(QApplication::focusWidget(), fresh.Memo1);
        QVERIFY(fresh.bold->isChecked());
        checkTabCycle({fresh.Memo1, fresh.Button2, fresh.bold});

        choose(fresh.RadioButton1);
        QVERIFY(!fresh.bold->isChecked());
        checkTabCycle({fresh.Memo1, fresh.Button2, fresh.RadioButton1});
    }

    void instructionLinesShowTheBreakTagWhole()
    {
        // 12 letters, 4 spaces, the tag in quotes with 6 characters and the full stop make 23. The
        // length check guards the run of spaces in this literal against being tidied away.
        const QString second = QStringLiteral("Zeilenanfang    \"<br>\".");
        QCOMPARE(second.size(), 23);
        for (auto [first, line] :
             {std::pair{Form3->Label1, Form3->Label2}, std::pair{Form4->Label1, Form4->Label2}}) {
            QCOMPARE(first->text(), QStringLiteral("Bitte schreiben Sie vor einem neuen"));
            QCOMPARE(line->text(), second);
            // With automatic detection Qt could take "<br>" for markup and break the line there
            // instead of showing the tag.
            QCOMPARE(line->textFormat(), Qt::PlainText);
            for (QLabel* label : {first, line})
                QVERIFY(label->width() >= label->sizeHint().width());
        }
    }

    void acceptAppendsTheComposedTextInTheChosenStyle_data()
    {
        // An index into styles(): 0 gives the tag tt, 1 gives h1 and 2 gives h4.
        QTest::addColumn<int>("style");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("normal, two lines")
            << 0 << QByteArray("eins\nzwei") << QByteArray("<tt>eins\r\nzwei</tt>\r\n");
        QTest::newRow("large heading, two lines")
            << 1 << QByteArray("eins\nzwei") << QByteArray("<h1>eins\r\nzwei</h1>\r\n");
        QTest::newRow("small heading, two lines")
            << 2 << QByteArray("eins\nzwei") << QByteArray("<h4>eins\r\nzwei</h4>\r\n");
        QTest::newRow("normal, empty") << 0 << QByteArray() << QByteArray("<tt></tt>\r\n");
        QTest::newRow("small heading, empty") << 2 << QByteArray() << QByteArray("<h4></h4>\r\n");
        // A break at the end of the typed text stays inside the tags; the one after the closing
        // tag is added besides it.
        QTest::newRow("large heading, ending in a line break")
            << 1 << QByteArray("eins\n") << QByteArray("<h1>eins\r\n</h1>\r\n");
        // The & and the <b> come through unescaped, because the composed text is itself HTML.
        QTest::newRow("normal, code-page letters")
            << 0 << QByteArray("Gr\xfc\xdf\x65 & <b>")
            << QByteArray("<tt>Gr\xfc\xdf\x65 & <b></tt>\r\n");
    }

    void acceptAppendsTheComposedTextInTheChosenStyle()
    {
        QFETCH(int, style);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, block);
        Form1->Button10->click(); // "<p>": the block goes after it
        Form1->Button6->click();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        choose(styles().at(style));
        typeInto(Form3->Memo1, typed);
        // Taken before accepting, to compare with afterwards: the dialog closes but keeps the text
        // for the next time.
        const std::string composed = Form3->Composed().GetText();

        QTest::mouseClick(Form3->Button2, Qt::LeftButton);
        QCOMPARE(Form1->HPQT->text(), "<p>" + block.toStdString());
        QVERIFY(!Form3->isVisible());
        QCOMPARE(Form3->Composed().GetText(), composed);
        for (int other = 0; other < 3; ++other)
            QCOMPARE(styles().at(other)->isChecked(), other == style);
    }

    // Form3 is not cleared by accepting, so opening it again and pressing the button once more
    // yields the same block a second time. Nothing is typed or chosen in the second round.
    void acceptingAgainAppendsTheKeptTextAgainInTheKeptStyle()
    {
        Form1->Button6->click();
        choose(Form3->gross);
        typeInto(Form3->Memo1, "Titel");
        QTest::mouseClick(Form3->Button2, Qt::LeftButton);
        QVERIFY(!Form3->isVisible());

        Form1->Button6->click();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        QVERIFY(Form3->gross->isChecked());
        QCOMPARE(Form3->Memo1->toPlainText(), QStringLiteral("Titel"));
        QTest::mouseClick(Form3->Button2, Qt::LeftButton);
        QCOMPARE(Form1->HPQT->text(), std::string("<h1>Titel</h1>\r\n<h1>Titel</h1>\r\n"));
    }

    void emphasisGoesToTheEndOfTheComposedText_data()
    {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("piece");
        QTest::newRow("bold") << true << QByteArray("x") << QByteArray("<b>x</b>");
        QTest::newRow("italic, empty") << false << QByteArray() << QByteArray("<i></i>");
        QTest::newRow("italic, two lines")
            << false << QByteArray("a\n\xe4") << QByteArray("<i>a\r\n\xe4</i>");
        QTest::newRow("bold, ending in a line break")
            << true << QByteArray("a\n") << QByteArray("<b>a\r\n</b>");
    }

    void emphasisGoesToTheEndOfTheComposedText()
    {
        QFETCH(bool, bold);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, piece);
        Form1->Button6->click();
        typeInto(Form3->Memo1, "Anfang\nEnde");
        // Selects from the start to the next word. Inserting at the cursor would put the piece
        // first or replace the selection, so only a real append gives the expected text.
        Form3->Memo1->moveCursor(QTextCursor::Start);
        Form3->Memo1->moveCursor(QTextCursor::NextWord, QTextCursor::KeepAnchor);

        QTest::mouseClick(Form3->Button3, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        choose(bold ? Form4->bold : Form4->RadioButton1);
        typeInto(Form4->Memo1, typed);
        const std::string text = Form4->Memo1->text();
        QTest::mouseClick(Form4->Button2, Qt::LeftButton);

        QCOMPARE(Form3->Composed().GetText(), "Anfang\r\nEnde" + piece.toStdString());
        QVERIFY(!Form4->isVisible());
        QVERIFY(Form3->isVisible());
        QCOMPARE(Form4->Memo1->text(), text);
        // The piece goes into the composed text only; the page changes when the composer itself is
        // accepted.
        QCOMPARE(Form1->HPQT->text(), std::string());
    }

    // The emphasis dialog writes to the composed text and not to what is visible, so it works
    // without the composer. Accepting twice with its kept "x" adds two pieces, and the composer
    // shows both when it is opened.
    void emphasisWorksWhileTheComposerIsHiddenAndKeepsItsValues()
    {
        ShowDialog(Form4);
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        choose(Form4->RadioButton1);
        typeInto(Form4->Memo1, "x");
        QTest::mouseClick(Form4->Button2, Qt::LeftButton);
        QVERIFY(!Form3->isVisible());
        QCOMPARE(Form3->Composed().GetText(), std::string("<i>x</i>"));

        ShowDialog(Form4);
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        QVERIFY(Form4->RadioButton1->isChecked());
        QCOMPARE(Form4->Memo1->text(), std::string("x"));
        QTest::mouseClick(Form4->Button2, Qt::LeftButton);

        Form1->Button6->click();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        QCOMPARE(Form3->Memo1->toPlainText(), QStringLiteral("<i>x</i><i>x</i>"));
    }

    void composerBufferFullKeepsTheComposerOpenAndUnchanged()
    {
        Form1->Button10->click();
        // Set after "<p>" is in place. The block "<h4>eins</h4>" with its line break has 15
        // characters, which with the 3 already there makes 18, well over 10.
        Form1->HPQT->setCapacity(10);
        Form1->Button6->click();
        choose(Form3->klein);
        typeInto(Form3->Memo1, "eins");
        QVERIFY(activate(Form3));

        const ModalBox box = clickAndCatchModal(Form3->Button2, answers);
        QCOMPARE(box.text, QStringLiteral("Text überschreitet Memo-Kapazität."));
        QVERIFY(Form3->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        // The block is refused as a whole: no part of it may be left in the page, though 7
        // characters would still have fitted.
        QCOMPARE(Form1->HPQT->text(), std::string("<p>"));
        QCOMPARE(Form3->Composed().GetText(), std::string("eins"));
        QVERIFY(Form3->klein->isChecked());
    }

    void emphasisBufferFullKeepsItsDialogOpenAndUnchanged()
    {
        Form1->Button6->click();
        typeInto(Form3->Memo1, "abc");
        // Lowered after "abc" is typed. "<i>lang</i>" has 11 characters, so the text would need 14
        // and only 8 are allowed.
        Form3->Memo1->setCapacity(8);
        Form3->Button3->click();
        choose(Form4->RadioButton1);
        typeInto(Form4->Memo1, "lang");
        QVERIFY(activate(Form4));

        const ModalBox box = clickAndCatchModal(Form4->Button2, answers);
        QCOMPARE(box.text, QStringLiteral("Text überschreitet Memo-Kapazität."));
        QVERIFY(Form4->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        // Both sides are checked: the target is unchanged, and the dialog still holds text and
        // style, so the user can shorten the text and try again.
        QCOMPARE(Form3->Composed().GetText(), std::string("abc"));
        QCOMPARE(Form4->Memo1->text(), std::string("lang"));
        QVERIFY(Form4->RadioButton1->isChecked());
    }

    void editorsBreakLinesOnEnterAndLeaveOnTab_data()
    {
        QTest::addColumn<PlainMemo*>("editor");
        // The control that Tab must reach from the editor, as in the tab order tested above: the
        // composer wraps to its first option, the other dialog goes on to its button.
        QTest::addColumn<QWidget*>("next");
        QTest::newRow("Text") << Form3->Memo1 << static_cast<QWidget*>(Form3->normal);
        QTest::newRow("Fett/Kursiv") << Form4->Memo1 << static_cast<QWidget*>(Form4->Button2);
    }

    void editorsBreakLinesOnEnterAndLeaveOnTab()
    {
        QFETCH(PlainMemo*, editor);
        QFETCH(QWidget*, next);
        ShowDialog(static_cast<Form*>(editor->window()));
        typeInto(editor, "a\nb");
        // Enter on the keypad has its own key code, apart from the Return that typeInto uses. It
        // must break the line too, and not press a button that would close the dialog.
        QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(editor->text(), std::string("a\r\nb\r\n"));
        QVERIFY(editor->window()->isVisible());

        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
        // Tab must move on without leaving a tab character in the text.
        QCOMPARE(editor->text(), std::string("a\r\nb\r\n"));
        QCOMPARE(Form1->HPQT->text(), std::string());
        // The composer's editor shows the composed text itself, whereas text typed in the other
        // editor gets there only on accepting.
        QCOMPARE(Form3->Composed().GetText(),
                 editor == Form3->Memo1 ? editor->text() : std::string());
    }

    void editorsWrapLongLinesWithoutScrollBars_data()
    {
        QTest::addColumn<PlainMemo*>("editor");
        QTest::newRow("Text") << Form3->Memo1;
        QTest::newRow("Fett/Kursiv") << Form4->Memo1;
    }

    void editorsWrapLongLinesWithoutScrollBars()
    {
        QFETCH(PlainMemo*, editor);
        ShowDialog(static_cast<Form*>(editor->window()));
        // 150 characters without a line break, more than fits the editor's width.
        const QByteArray line = QByteArray("wort ").repeated(30);
        typeInto(editor, line);
        QCOMPARE(editor->text(), line.toStdString());
        // All the text is one block, so several lines in it come from wrapping on the screen. The
        // comparison above shows that no break was put into the text for this.
        QVERIFY(editor->document()->firstBlock().layout()->lineCount() > 1);
        QVERIFY(!editor->horizontalScrollBar()->isVisible());
        QVERIFY(!editor->verticalScrollBar()->isVisible());
    }

    void composerButtonsShowTheirDialogs_data()
    {
        QTest::addColumn<QPushButton*>("button");
        QTest::addColumn<QWidget*>("dialog");
        QTest::newRow("Bild einbauen")
            << static_cast<QPushButton*>(Form3->Button1) << static_cast<QWidget*>(Form5);
        QTest::newRow("Fett/Kursiv")
            << static_cast<QPushButton*>(Form3->Button3) << static_cast<QWidget*>(Form4);
    }

    void composerButtonsShowTheirDialogs()
    {
        QFETCH(QPushButton*, button);
        QFETCH(QWidget*, dialog);
        Form1->Button6->click();
        typeInto(Form3->Memo1, "bleibt");
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QVERIFY(Form3->isVisible());
        // Opening a further dialog must not accept or clear what has been composed so far.
        QCOMPARE(Form3->Composed().GetText(), std::string("bleibt"));
        QCOMPARE(Form1->HPQT->text(), std::string());
    }

    // Every piece a button appends is an undo step of its own: Ctrl+Z takes back the last piece
    // alone, then the one before, then the typing, never two of them at once.
    void everyPieceIsAnUndoStepOfItsOwn_data()
    {
        QTest::addColumn<bool>("page");
        QTest::newRow("page: typing, line break, paragraph") << true;
        QTest::newRow("composed text: typing, bold piece, picture") << false;
    }

    void everyPieceIsAnUndoStepOfItsOwn()
    {
        QFETCH(bool, page);
        // The page's editor and the composer's are different classes, so the test works on their
        // common base and reads the text through the lambda below.
        QWidget* editor = page ? static_cast<QWidget*>(Form1->HPQT) : Form3->Memo1;
        const auto text = [page] {
            return page ? Form1->HPQT->text() : Form3->Composed().GetText();
        };
        if (!page)
            Form1->Button6->click();
        QVERIFY(activate(editor->window()));
        editor->setFocus();
        // Three separate key events, which must still form one step when undone.
        for (char c : QByteArray("abc"))
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(QChar(c)),
                                Qt::NoModifier);
        // Collects the text after each step, starting with the empty one. For the page this ends
        // as "", "abc", "abc<br>" and "abc<br><p>".
        std::vector<std::string> states{std::string(), text()};
        if (page) {
            Form1->Button9->click();
            states.push_back(text());
            Form1->Button10->click();
            states.push_back(text());
        } else {
            QTest::mouseClick(Form3->Button3, Qt::LeftButton);
            QVERIFY(QTest::qWaitForWindowActive(Form4));
            typeInto(Form4->Memo1, "f");
            QTest::mouseClick(Form4->Button2, Qt::LeftButton);
            states.push_back(text());
            QTest::mouseClick(Form3->Button1, Qt::LeftButton);
            QVERIFY(QTest::qWaitForWindowActive(Form5));
            Form5->Edit1->setText(QStringLiteral("bild.gif"));
            QTest::mouseClick(Form5->Button1, Qt::LeftButton);
            states.push_back(text());
        }
        QCOMPARE(states.back(), page ? std::string("abc<br><p>")
                                     : std::string("abc<b>f</b><img src=\"bild.gif\">\r\n"));

        // In the second case other dialogs were active meanwhile, so window and focus are set
        // again for Ctrl+Z to reach the editor.
        QVERIFY(activate(editor->window()));
        editor->setFocus();
        // Starts at the last but one state, since the last is what the editor shows now, and goes
        // back to the empty text. One undo per state: a merged step would skip a state, a split
        // one would stop between two.
        for (auto state = states.rbegin() + 1; state != states.rend(); ++state) {
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(text(), *state);
        }
    }

private:
    // Clicks the option's round mark: its caption may end short of the middle of the button.
    static void choose(QRadioButton* option)
    {
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    }

    // The order has to match the numbers in the style column of the accept test.
    static QList<QRadioButton*> styles() { return {Form3->normal, Form3->gross, Form3->klein}; }

    // Tabs once around the window from the first control and back again with Backtab.
    static void checkTabCycle(const QList<QWidget*>& order)
    {
        // The list must name every stop of the window in order, since a missing one would be met
        // by the next Tab. With five controls i runs from 1 to 5, and 5 % 5 = 0 expects the first
        // again. Backtab then goes from the first to the last and down to the first.
        order.first()->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 1; i <= order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order.at(i % order.size()));
        }
        for (qsizetype i = order.size() - 1; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), order.at(i));
        }
    }

    // Types with real keys at the end of the editor's text; "\n" is Enter.
    static void typeInto(PlainMemo* editor, const QByteArray& typed)
    {
        // Keys reach an editor only in an active window, so this comes before setting the focus.
        QVERIFY(activate(editor->window()));
        editor->setFocus();
        // Also drops any selection, which the first key would otherwise replace.
        editor->moveCursor(QTextCursor::End);
        for (char c : typed) {
            if (c == '\n')
                QTest::keyClick(editor, Qt::Key_Return);
            else
                QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(QChar(uchar(c))),
                                    Qt::NoModifier);
        }
    }

    ModalAnswers answers;
};

QTEST_MAIN(TestComposer)
#include "tst_composer.moc"
