// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "LineEdit.h"
#include "Memo.h"
#include "PushButton.h"
#include "Shell.h"
#include "SpinEdit.h"
#include "Unit1.h"
#include "Unit10.h"
#include "Unit11.h"
#include "Unit12.h"
#include "Unit2.h"
#include "Unit9.h"
#include "WindowTest.h"

#include <QLabel>
#include <QtTest>

using namespace pagoro;

namespace {

// One of the dialogs under test, as the user meets it.
struct Dialog {
    // sizedTagDialog() and dialog() fill these members by position, so a new or moved member has
    // to be matched in both. The pointers are borrowed from windows that init() replaces, so a
    // Dialog must not outlive the test that built it.
    Form* form;
    PushButton* opener;      // its button in the main window
    QList<LineEdit*> fields; // in tab order; a spin edit by its text field
    PushButton* ok;

    // The accepting button comes after the fields in all the dialogs. Building from an iterator
    // pair converts each LineEdit* to the QWidget* that focus comparisons work with.
    QList<QWidget*> tabOrder() const
    {
        QList<QWidget*> order(fields.begin(), fields.end());
        order << ok;
        return order;
    }

    // Taken before and after an action, two such lists show whether the action changed a field.
    QStringList texts() const
    {
        QStringList result;
        for (const LineEdit* field : fields)
            result << field->text();
        return result;
    }
};

// The fields are passed in because the tab order differs: Form9 begins with its spin edit, while
// Form10 and Form11 end with theirs.
Dialog sizedTagDialog(SizedTagForm* form, PushButton* opener, QList<LineEdit*> fields)
{
    return {form, opener, fields, form->Button1};
}

// By window number, built afresh because every test starts with new windows.
Dialog dialog(int number)
{
    switch (number) {
    case 2: return {Form2, Form1->Button5, {Form2->Edit1}, Form2->Button1};
    case 9:
        return sizedTagDialog(Form9, Form1->Button13,
                              {Form9->SpinEdit1->field(), Form9->Edit1, Form9->Edit2});
    // Edit2 is visited before Edit1 here, so fillSample() puts -11 into the height, -22 into the
    // width and -33 into the border.
    case 10:
        return sizedTagDialog(Form10, Form1->Button15,
                              {Form10->Edit2, Form10->Edit1, Form10->SpinEdit1->field()});
    case 11:
        return sizedTagDialog(Form11, Form1->Button16,
                              {Form11->Edit2, Form11->Edit1, Form11->SpinEdit1->field()});
    case 12:
        return {Form12,
                Form1->Button18,
                {Form12->SpinEdit1->field(), Form12->SpinEdit2->field(), Form12->Edit1},
                Form12->Button1};
    }
    // Reached only for a number without a case. qFatal() ends the program, so no return value is
    // needed after it.
    qFatal("no dialog has the number %d", number);
}

// The click has to have shown the form by the time it returns; only then is there a wait for
// activation. Without an active window there would be no focus widget to send keys to, hence
// callers must check the result.
[[nodiscard]] bool open(const Dialog& d)
{
    QTest::mouseClick(d.opener, Qt::LeftButton);
    return d.form->isVisible() && QTest::qWaitForWindowActive(d.form);
}

// Null while no widget of the program has the focus, so key presses that go through it need a
// successful open() first.
QWidget* focused() { return QApplication::focusWidget(); }

// Presses Tab until the target has the focus (it then has its whole text selected).
void tabTo(QWidget* target)
{
    // A dialog has at most four stops, so eight presses go round twice and the loop still ends
    // when the target cannot be reached. A target that already has the focus gets no Tab, and its
    // selection stays as it is.
    for (int presses = 0; presses < 8 && focused() != target; ++presses)
        QTest::keyClick(focused(), Qt::Key_Tab);
    // A failing QCOMPARE returns from this helper only. The test is marked as failed, but the
    // caller runs on.
    QCOMPARE(focused(), target);
}

// Types the text as key presses, one character each, so that non-ASCII characters pass too.
void typeText(const QString& text)
{
    // The character travels in the event's text, so the key code can stay unknown. The focus is
    // looked up again for each character, and an empty text sends nothing.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Tabs into the field and types the text over what it held.
void fill(LineEdit* field, const QString& text)
{
    tabTo(field);
    // Typing alone would replace the selected text, but an empty text types nothing. Backspace
    // empties the field in that case too.
    QTest::keyClick(field, Qt::Key_Backspace);
    typeText(text);
    // Checks the raw text while the field still has the focus: a spin edit has to show "007" or
    // "+-5" as typed.
    QCOMPARE(field->text(), text);
}

// Gives every field of the dialog a text of its own that a spin edit takes too.
void fillSample(const Dialog& d)
{
    // The fields get -11, -22 and -33 in tab order. As the values differ, two swapped fields show
    // up in the written tag. The dialog with one field gets just -11.
    for (qsizetype i = 0; i < d.fields.size(); ++i)
        fill(d.fields[i], QString::number(-11 * (i + 1)));
}

// The focus gets there by Tab, so this also fails when the target is not a tab stop.
void pressEnterOn(QWidget* target)
{
    tabTo(target);
    QTest::keyClick(target, Qt::Key_Return);
}

// Comparisons are made on bytes, so the encoding is tested as well: an "ä" typed into a field has
// to arrive as the single byte \xe4.
QByteArray document() { return QByteArray::fromStdString(Form1->HPQT->text()); }

// Lines end in CR LF, and the body is left open. The title goes in as bytes, already in the
// document's encoding.
QByteArray skeleton(const QByteArray& title)
{
    return "<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n";
}

// What accepting the dialog writes after fillSample.
QByteArray sampleWritten(int number)
{
    // The attributes stand in a fixed order while the sample numbers follow the tab order. The
    // border is the first field of Form9 and gets -11, but the last of Form10 and Form11, where it
    // gets -33.
    switch (number) {
    case 2: return skeleton("-11");
    case 9: return "<table border=-11 width=-22 height=-33>\r\n";
    case 10: return "<td border=-33 width=-22 height=-11>\r\n";
    case 11: return "<th border=-33 width=-22 height=-11>\r\n";
    case 12: return "<marquee scrollamount=-11 scrolldelay=-22>-33</marquee>\r\n";
    }
    qFatal("no dialog has the number %d", number);
}

// Makes one row for each window number, tagged "Form9" and so on. The column name has to match the
// QFETCH(int, number) in the tests.
void addDialogColumn(std::initializer_list<int> numbers)
{
    QTest::addColumn<int>("number");
    for (int number : numbers)
        QTest::newRow(qPrintable(QStringLiteral("Form%1").arg(number))) << number;
}

// Used as the type of a data column, which needs no metatype declaration in Qt 6.
enum class Accept { EnterInField, KeypadEnterInField, EnterOnButton, Click };

// In a table of typed texts: leave the spin edit as it was. A spin edit cannot take letters.
const QString kKeep = QStringLiteral("keep");

} // namespace

// Qt Test runs a test once for each row of its _data function and calls init() before each run, so
// no row sees text or focus left by another.
class TestTableDialogs : public QObject {
    Q_OBJECT

private slots:
    // Every test starts with a freshly started program.
    void init()
    {
        // Clearing away at the start rather than after a test also covers a test that stopped
        // early at a failed check.
        DestroyForms();
        QVERIFY(startWindows());
    }

    // init() removes only the windows of the run before it, so those of the last run are left for
    // here, while the application object still exists.
    void cleanupTestCase() { DestroyForms(); }

    // The only dialog here in which Enter in the text field accepts;
    // enterAcceptsOnlyOnTheFocusedButton() covers the others, where it must not.
    void titleEnterAtOnceAppendsTheNonameSkeletonAndHides()
    {
        QVERIFY(open(dialog(2)));
        QCOMPARE(focused(), Form2->Edit1);
        QCOMPARE(Form2->Edit1->selectedText(), QStringLiteral("Noname"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(document(), skeleton("Noname"));
        QVERIFY(Form2->isHidden());
    }

    void titleIsWrittenByteForByte_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Accept>("accept");
        QTest::addColumn<QByteArray>("written");
        // Outer blanks, quotes and markup characters have to come through neither trimmed nor
        // escaped.
        QTest::newRow("blanks and markup, Enter in the field")
            << QStringLiteral("  <a&\"b>  ") << Accept::EnterInField << QByteArray("  <a&\"b>  ");
        QTest::newRow("empty, keypad Enter in the field")
            << QString() << Accept::KeypadEnterInField << QByteArray();
        // The byte literal is split because a hex escape takes in all the hex digits that follow:
        // in one piece, the "be" of "ber" would become part of \xdc.
        QTest::newRow("umlaut, Enter on the button")
            << QStringLiteral("Über uns") << Accept::EnterOnButton
            << QByteArray("\xdc"
                          "ber uns");
        QTest::newRow("click") << QStringLiteral("Seite") << Accept::Click << QByteArray("Seite");
    }

    void titleIsWrittenByteForByte()
    {
        QFETCH(QString, title);
        QFETCH(Accept, accept);
        QFETCH(QByteArray, written);
        QVERIFY(open(dialog(2)));
        QTest::keyClick(Form2->Edit1, Qt::Key_Backspace); // takes the selected "Noname" away
        typeText(title);
        QCOMPARE(Form2->Edit1->text(), title);

        // Shift+Enter in the field must write nothing. The dialog stays open for the accepting
        // step that follows.
        QTest::keyClick(Form2->Edit1, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(document(), QByteArray());
        switch (accept) {
        case Accept::EnterInField: QTest::keyClick(Form2->Edit1, Qt::Key_Return); break;
        case Accept::KeypadEnterInField:
            QTest::keyClick(Form2->Edit1, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case Accept::EnterOnButton: pressEnterOn(Form2->Button1); break;
        case Accept::Click: QTest::mouseClick(Form2->Button1, Qt::LeftButton); break;
        }
        QCOMPARE(document(), skeleton(written));
        QVERIFY(Form2->isHidden());
    }

    // "Titel Verwenden" is the default button; held modifiers make Enter no click on it.
    void enterWithModifiersOnTheDefaultButtonDoesNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // Declared as flags because a row's value must have exactly the column's type; a bare
        // Qt::ShiftModifier is a KeyboardModifier, not KeyboardModifiers.
        const Qt::KeyboardModifiers shift(Qt::ShiftModifier), ctrl(Qt::ControlModifier),
            alt(Qt::AltModifier), keypad(Qt::KeypadModifier);
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << shift;
        QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << ctrl;
        QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << alt;
        QTest::newRow("Ctrl+Shift+Enter") << int(Qt::Key_Return) << (ctrl | shift);
        QTest::newRow("Ctrl+Alt+Enter") << int(Qt::Key_Return) << (ctrl | alt);
        QTest::newRow("Shift+keypad Enter") << int(Qt::Key_Enter) << (shift | keypad);
        QTest::newRow("Ctrl+keypad Enter") << int(Qt::Key_Enter) << (ctrl | keypad);
    }

    void enterWithModifiersOnTheDefaultButtonDoesNothing()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QVERIFY(open(dialog(2)));
        tabTo(Form2->Button1);
        QTest::keyClick(Form2->Button1, Qt::Key(key), modifiers);
        QCOMPARE(document(), QByteArray());
        QVERIFY(Form2->isVisible());
        QCOMPARE(focused(), Form2->Button1);

        // Masking leaves at most the keypad flag: Shift+keypad Enter becomes plain keypad Enter,
        // Ctrl+Enter becomes plain Enter. That the same key now accepts shows that the held
        // modifiers stopped it before.
        QTest::keyClick(Form2->Button1, Qt::Key(key), modifiers & Qt::KeypadModifier);
        QCOMPARE(document(), skeleton("Noname"));
        QVERIFY(Form2->isHidden());
    }

    void firstShowingFocusesTheFirstFieldWithItsTextSelected_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("initial");
        // The initial text is also the expected selection, so for the two empty fields the
        // selection has to be empty.
        QTest::newRow("Tabelle: the spin edit") << 9 << QStringLiteral("0");
        QTest::newRow("Zelle: the upper field") << 10 << QString();
        QTest::newRow("Kopfzelle: the upper field") << 11 << QString();
        QTest::newRow("Laufzeile: the speed") << 12 << QStringLiteral("5");
    }

    void firstShowingFocusesTheFirstFieldWithItsTextSelected()
    {
        QFETCH(int, number);
        QFETCH(QString, initial);
        const Dialog d = dialog(number);
        QVERIFY(open(d));
        LineEdit* first = d.fields.first();
        QCOMPARE(focused(), first);
        QCOMPARE(first->text(), initial);
        QCOMPARE(first->selectedText(), initial);
        // Typing has to replace the selected text: a "0" becomes "3", not "03" or "30".
        typeText(QStringLiteral("3"));
        QCOMPARE(first->text(), QStringLiteral("3"));
    }

    void tabRunsInTabOrderAndWraps_data() { addDialogColumn({2, 9, 10, 11, 12}); }

    void tabRunsInTabOrderAndWraps()
    {
        QFETCH(int, number);
        const Dialog d = dialog(number);
        QVERIFY(open(d));
        const QList<QWidget*> order = d.tabOrder();
        QCOMPARE(focused(), order.first());
        // Running up to and including the size adds the step that wraps: with four stops, i = 4
        // gives index 0, the first field again.
        for (qsizetype i = 1; i <= order.size(); ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QCOMPARE(focused(), order[i % order.size()]);
        }
        // The focus is back on the first stop, so one step backwards has to wrap to the button.
        QTest::keyClick(focused(), Qt::Key_Backtab);
        QCOMPARE(focused(), order.last());
    }

    // The upper field, under "Höhe", is the height; the lower one, under "Breite", the width.
    void sizedTagsAreWrittenFromTheFields_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("height"); // Edit2
        QTest::addColumn<QString>("width");  // Edit1
        QTest::addColumn<QString>("border");
        QTest::addColumn<QByteArray>("written");
        // Height is given before width, but the tag has width before height. The unequal values
        // 100 and 50 make a mix-up visible.
        QTest::newRow("Tabelle: height and width in their places")
            << 9 << "100"
            << "50"
            << "1" << QByteArray("<table border=1 width=50 height=100>");
        QTest::newRow("Zelle: height and width in their places")
            << 10 << "100"
            << "50"
            << "1" << QByteArray("<td border=1 width=50 height=100>");
        QTest::newRow("Kopfzelle: height and width in their places")
            << 11 << "100"
            << "50"
            << "1" << QByteArray("<th border=1 width=50 height=100>");
        // Untouched text fields still write their attributes, with nothing after the equals sign,
        // and the spin edit gives its initial 0.
        QTest::newRow("Tabelle: nothing typed")
            << 9 << ""
            << "" << kKeep << QByteArray("<table border=0 width= height=>");
        QTest::newRow("Zelle: negative border")
            << 10 << ""
            << ""
            << "-3" << QByteArray("<td border=-3 width= height=>");
        // The border is written as a number, so "007" becomes 7, while the two text fields are
        // copied with their blanks and quotes.
        QTest::newRow("Kopfzelle: blanks and quotes kept")
            << 11 << " \"80%\" "
            << "  x "
            << "007" << QByteArray("<th border=7 width=  x  height= \"80%\" >");
        // "+-5" does not parse as a number and counts as 0. The width is UTF-8 in this source and
        // one byte in the document.
        QTest::newRow("Tabelle: border that is no number, umlaut")
            << 9 << "hoch"
            << "\xc3\xa4"
            << "+-5" << QByteArray("<table border=0 width=\xe4 height=hoch>");
        // An emptied spin edit counts as 0 too, and the attribute is still written.
        QTest::newRow("Zelle: border emptied")
            << 10 << "1"
            << "2"
            << "" << QByteArray("<td border=0 width=2 height=1>");
    }

    void sizedTagsAreWrittenFromTheFields()
    {
        QFETCH(int, number);
        QFETCH(QString, height);
        QFETCH(QString, width);
        QFETCH(QString, border);
        QFETCH(QByteArray, written);
        const Dialog d = dialog(number);
        // Holds only for windows 9, 10 and 11, which dialog() builds from a SizedTagForm. A row
        // with another number would make the cast invalid.
        auto* form = static_cast<SizedTagForm*>(d.form);
        QVERIFY(open(d));
        // Fields are addressed by member, not by position in d.fields, because the position of the
        // height differs between the dialogs.
        fill(form->Edit2, height);
        fill(form->Edit1, width);
        if (border != kKeep)
            fill(form->SpinEdit1->field(), border);
        pressEnterOn(form->Button1);
        // The rows leave out the line end, which is the same for all the tags.
        QCOMPARE(document(), written + "\r\n");
        QVERIFY(form->isHidden());
    }

    void marqueeIsWrittenFromTheFields_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        // Both spin edits start at 5, so keeping them gives 5 and 5.
        QTest::newRow("only the text typed")
            << kKeep << kKeep << "Hallo"
            << QByteArray("<marquee scrollamount=5 scrolldelay=5>Hallo</marquee>");
        QTest::newRow("negative, empty")
            << "-1"
            << ""
            << "" << QByteArray("<marquee scrollamount=-1 scrolldelay=0></marquee>");
        // The sign of "+7" is dropped because the number is written, not the text. Both literals
        // are split before the "e", which would otherwise be read as part of the hex escape.
        QTest::newRow("blanks, quotes and umlauts kept")
            << "30"
            << "+7"
            << " \"Gr\xc3\xbc\xc3\x9f"
               "e\" "
            << QByteArray("<marquee scrollamount=30 scrolldelay=7> \"Gr\xfc\xdf"
                          "e\" </marquee>");
        // These are the limits of a 32-bit int; both must come out unclamped and with the right
        // sign.
        QTest::newRow("ends of the range")
            << "2147483647"
            << "-2147483648"
            << "x"
            << QByteArray("<marquee scrollamount=2147483647 scrolldelay=-2147483648>x</marquee>");
    }

    void marqueeIsWrittenFromTheFields()
    {
        QFETCH(QString, amount);
        QFETCH(QString, delay);
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QVERIFY(open(dialog(12)));
        if (amount != kKeep)
            fill(Form12->SpinEdit1->field(), amount);
        if (delay != kKeep)
            fill(Form12->SpinEdit2->field(), delay);
        fill(Form12->Edit1, text);
        pressEnterOn(Form12->Button1);
        QCOMPARE(document(), written + "\r\n");
        QVERIFY(Form12->isHidden());
    }

    // Window 2 is left out because there Enter in the field accepts.
    void enterAcceptsOnlyOnTheFocusedButton_data() { addDialogColumn({9, 10, 11, 12}); }

    void enterAcceptsOnlyOnTheFocusedButton()
    {
        QFETCH(int, number);
        const Dialog d = dialog(number);
        QVERIFY(open(d));
        fillSample(d);
        const QStringList texts = d.texts();
        // fillSample() leaves the focus on the last field, so the first tabTo() passes over the
        // button and wraps to the first field.
        for (LineEdit* field : d.fields) {
            tabTo(field);
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        }
        QCOMPARE(document(), QByteArray());
        QVERIFY(d.form->isVisible());
        QCOMPARE(d.texts(), texts);

        // Shows that the dialog was ready to accept all along, so the silence before came from
        // where Enter was pressed.
        pressEnterOn(d.ok);
        QCOMPARE(document(), sampleWritten(number));
        QVERIFY(d.form->isHidden());
    }

    void showingAgainKeepsValuesAndFocusAndAcceptsAgain_data()
    {
        addDialogColumn({2, 9, 10, 11, 12});
    }

    void showingAgainKeepsValuesAndFocusAndAcceptsAgain()
    {
        QFETCH(int, number);
        const Dialog d = dialog(number);
        QVERIFY(open(d));
        fillSample(d);
        const QStringList texts = d.texts();
        pressEnterOn(d.ok);
        const QByteArray once = document();
        QCOMPARE(once, sampleWritten(number));
        QVERIFY(d.form->isHidden());

        QVERIFY(open(d));
        QCOMPARE(d.texts(), texts);
        // The button had the focus when the dialog hid and must have it again, so a second Enter
        // accepts without any Tab.
        QCOMPARE(focused(), d.ok);
        QTest::keyClick(d.ok, Qt::Key_Return);
        // Accepting appends, so the same text stands there twice, even the whole skeleton of
        // window 2.
        QCOMPARE(document(), once + once);
    }

    void closeBoxHidesAndAppendsNothing_data() { addDialogColumn({2, 9, 10, 11, 12}); }

    void closeBoxHidesAndAppendsNothing()
    {
        QFETCH(int, number);
        const Dialog d = dialog(number);
        QVERIFY(open(d));
        fillSample(d);
        const QStringList texts = d.texts();
        // fillSample() ends on the last field and nothing moves the focus afterwards, so this
        // field should have it at the next showing.
        LineEdit* last = d.fields.last();
        const QPoint where = d.form->pos();
        d.form->close();
        QVERIFY(d.form->isHidden());
        QCOMPARE(document(), QByteArray());

        QVERIFY(open(d));
        QCOMPARE(d.texts(), texts);
        QCOMPARE(focused(), last);
        QCOMPARE(d.form->pos(), where);
    }

    void bufferFullLeavesTheDialogOpenWithItsValues_data() { addDialogColumn({2, 9, 10, 11, 12}); }

    void bufferFullLeavesTheDialogOpenWithItsValues()
    {
        QFETCH(int, number);
        const Dialog d = dialog(number);
        QVERIFY(open(d));
        fillSample(d);
        const QStringList texts = d.texts();
        // Every sample is longer than four characters, so the first append already overflows. The
        // limit is set only now, with the fields already filled.
        Form1->HPQT->setCapacity(4);
        tabTo(d.ok);

        const ModalBox box = clickAndCatchModal(d.ok, answers);
        QCOMPARE(box.text, QStringLiteral("Text überschreitet Memo-Kapazität."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        // Nothing at all may be written, not even the part that would have fitted.
        QCOMPARE(document(), QByteArray());
        QVERIFY(d.form->isVisible());
        // The message box took the activation; the dialog has to get it back once the box is gone.
        QVERIFY(QTest::qWaitForWindowActive(d.form));
        QCOMPARE(d.texts(), texts);
    }

    void labelsShowTheirWholeCaptions_data() { addDialogColumn({2, 9, 10, 11, 12}); }

    void labelsShowTheirWholeCaptions()
    {
        QFETCH(int, number);
        // The dialog is not opened, so the labels are measured as laid out before any showing.
        const Form* form = dialog(number).form;
        const QList<QLabel*> labels = form->findChildren<QLabel*>();
        QCOMPARE(labels.size(), number == 2 ? 1 : 3);
        for (const QLabel* label : labels) {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            // A label's geometry is relative to its parent, so this comparison suits labels that
            // lie directly on the form.
            QVERIFY2(form->rect().contains(label->geometry()), qPrintable(label->text()));
        }
    }

private:
    // Lives as long as the test object and, unlike the windows, is not renewed by init().
    ModalAnswers answers;
};

// The class is declared in this source file, so its generated moc code has to be included below
// it.
QTEST_MAIN(TestTableDialogs)
#include "tst_tabledialogs.moc"
