// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpinEdit.h"

#include <QClipboard>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cstdint>

using namespace pagoro;

namespace {

// A window with a field before and after a spin edit that starts at 5, in this tab order. It
// records the keys whose presses reach it.
class Window : public QWidget {
public:
    // The three fields are plain members, so they are destroyed before the QWidget base and take
    // themselves off its child list; the parent never deletes them a second time.
    Window()
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&before);
        layout->addWidget(&spin);
        layout->addWidget(&after);
        // The layout must have adopted the fields first, since setTabOrder links only widgets
        // within the same window.
        setTabOrder(&before, &spin);
        setTabOrder(&spin, &after);
    }

    bool showActive()
    {
        show();
        activateWindow();
        // A widget reports hasFocus() only in an active window, so each focus check relies on this
        // wait.
        return QTest::qWaitForWindowActive(this);
    }

    QLineEdit before;
    SpinEdit spin{5};
    QLineEdit after;
    QList<int> keysReached;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The key is noted before the base class ignores the event. A press arrives here only if
        // the focused child left it unaccepted.
        keysReached.append(event->key());
        QWidget::keyPressEvent(event);
    }
};

// Focus in the spin edit's field with the caret after its first character.
bool FocusAfterFirstCharacter(Window& window)
{
    // Returns false if the window never becomes active or the focus does not land in the inner
    // field, so callers wrap it in QVERIFY.
    if (!window.showActive())
        return false;
    window.spin.setFocus();
    // Setting the caret also drops any selection; a selected text would be replaced by the next
    // key instead of being edited at the caret.
    window.spin.field()->setCursorPosition(1);
    return window.spin.field()->hasFocus();
}

} // namespace

// Qt Test runs the private slots in order, and a slot ending in _data fills the table for the test
// of the same name. Each test builds its own Window, so only the default locale and the clipboard
// carry over between them.
class TestSpinEdit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readingKeepsText_data();
    void readingKeepsText();
    void arrowKeysStep_data();
    void arrowKeysStep();
    void heldKeyStepsOncePerRepeat();
    void arrowButtonsStep_data();
    void arrowButtonsStep();
    void heldArrowButtonRepeats();
    void typingFilter_data();
    void typingFilter();
    void enterDoesNotReachWindow_data();
    void enterDoesNotReachWindow();
    void pasteIsNotFiltered();
    void cutIsAllowed();
    void oneTabStopSelectingAll();
};

// Runs once before the first test, so that each Window is built under this locale.
void TestSpinEdit::initTestCase()
{
    // A decimal comma, so that the test tells the locale's separator from a full stop.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestSpinEdit::readingKeepsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::int32_t>("value");

    QTest::newRow("leading blanks") << "  12" << 12;
    // A blank after the digits spoils the whole number: the value is 0, not 12, although leading
    // blanks are skipped.
    QTest::newRow("trailing blank") << "12 " << 0;
    QTest::newRow("letters") << "abc" << 0;
    // The dollar sign marks hexadecimal: 1 * 16 + 15 = 31.
    QTest::newRow("hex") << "$1F" << 31;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("plus sign") << "+4" << 4;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("outside the code page") << QStringLiteral("1\u20ac") << 0;
}

void TestSpinEdit::readingKeepsText()
{
    QFETCH(QString, text);
    QFETCH(std::int32_t, value);
    Window window;
    QVERIFY(window.showActive());
    window.spin.setFocus();
    window.spin.setText(text);

    // The value is read before the text is compared, so a reading that tidied up the field, say
    // "007" to "7", would be caught.
    QCOMPARE(window.spin.value(), value);
    QCOMPARE(window.spin.text(), text);
    // Losing the focus is the second moment at which the text must stay as entered.
    window.after.setFocus();
    QVERIFY(window.after.hasFocus());
    QCOMPARE(window.spin.text(), text);
}

void TestSpinEdit::arrowKeysStep_data()
{
    QTest::addColumn<QString>("text");
    // Keys travel as int because a row's values must have exactly the column's type; hence the
    // casts in the rows.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");

    // Text that is no number counts as 0, so one step up gives 1 and one step down gives -1.
    QTest::newRow("up from no number") << "abc" << int(Qt::Key_Up) << "1";
    QTest::newRow("down from no number") << "abc" << int(Qt::Key_Down) << "-1";
    QTest::newRow("down from the start value") << "5" << int(Qt::Key_Down) << "4";
    // Stepping wraps within 32 bits: 2147483647 + 1 becomes -2147483648, and the next row goes the
    // other way.
    QTest::newRow("up from the largest wraps") << "2147483647" << int(Qt::Key_Up) << "-2147483648";
    QTest::newRow("down from the smallest wraps")
        << "-2147483648" << int(Qt::Key_Down) << "2147483647";
    // A step writes plain decimal, so the prefix is lost: $1F is 31, and 31 + 1 shows as 32.
    QTest::newRow("up from hex") << "$1F" << int(Qt::Key_Up) << "32";
    QTest::newRow("up from leading zeros") << "007" << int(Qt::Key_Up) << "8";
    QTest::newRow("down from leading blanks") << "  12" << int(Qt::Key_Down) << "11";
    QTest::newRow("up from plus sign") << "+4" << int(Qt::Key_Up) << "5";
}

void TestSpinEdit::arrowKeysStep()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(QString, expected);
    Window window;
    QVERIFY(window.showActive());
    window.spin.setText(text);
    window.spin.setFocus();

    QTest::keyClick(window.spin.field(), Qt::Key(key));

    QCOMPARE(window.spin.text(), expected);
    // The spin edit must use up the arrow key, or the window would act on it as well.
    QVERIFY(window.keysReached.isEmpty());
}

void TestSpinEdit::heldKeyStepsOncePerRepeat()
{
    Window window;
    QVERIFY(window.showActive());
    window.spin.setFocus();

    // One first press and two repeats, with no release between them, take the start value from 5
    // through 6 and 7 to 8.
    for (const bool autoRepeat : {false, true, true}) {
        // The event is built by hand because keyClick offers no way to set the auto-repeat flag.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(window.spin.field(), &press);
    }

    QCOMPARE(window.spin.text(), QStringLiteral("8"));
}

void TestSpinEdit::arrowButtonsStep_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("expected");

    QTest::newRow("up from no number") << "abc" << true << "1";
    QTest::newRow("down from the start value") << "5" << false << "4";
    QTest::newRow("up from the largest wraps") << "2147483647" << true << "-2147483648";
    QTest::newRow("down from the smallest wraps") << "-2147483648" << false << "2147483647";
}

void TestSpinEdit::arrowButtonsStep()
{
    QFETCH(QString, text);
    QFETCH(bool, up);
    QFETCH(QString, expected);
    Window window;
    QVERIFY(window.showActive());
    window.spin.setText(text);
    // The focus starts in another field, so the last check proves that the click itself moved it
    // into the spin edit.
    window.before.setFocus();

    QTest::mouseClick(up ? window.spin.upButton() : window.spin.downButton(), Qt::LeftButton);

    QCOMPARE(window.spin.text(), expected);
    QVERIFY(window.spin.field()->hasFocus());
}

void TestSpinEdit::heldArrowButtonRepeats()
{
    Window window;
    QVERIFY(window.showActive());

    QTest::mousePress(window.spin.upButton(), Qt::LeftButton);
    // From 5, reaching 8 takes three steps, more than a single click gives. The test asks for at
    // least 8 because further repeats may come in between two looks at the value.
    QTRY_VERIFY_WITH_TIMEOUT(window.spin.value() >= 8, 5000);
    QTest::mouseRelease(window.spin.upButton(), Qt::LeftButton);
}

void TestSpinEdit::typingFilter_data()
{
    QTest::addColumn<int>("key");
    // The text is a column of its own, since the same key can arrive with different text, as the
    // two Delete rows show.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    // The field holds "56" with the caret between the digits.
    QTest::newRow("digit") << int(Qt::Key_7) << "7"
                           << "576";
    // The filter judges the character and not the result, so a minus is let in even where it
    // leaves no valid number.
    QTest::newRow("minus") << int(Qt::Key_Minus) << "-"
                           << "5-6";
    QTest::newRow("plus") << int(Qt::Key_Plus) << "+"
                          << "5+6";
    QTest::newRow("decimal separator") << int(Qt::Key_Comma) << ","
                                       << "5,6";
    // Backspace removes the 5 before the caret, Delete the 6 after it. Both can carry a control
    // character as text, which the filter must not refuse.
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "\b"
                               << "6";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << "\x7f"
                            << "5";
    QTest::newRow("Delete without text") << int(Qt::Key_Delete) << ""
                                         << "5";
    // Under the German locale the comma is the separator, so the full stop is refused.
    QTest::newRow("full stop") << int(Qt::Key_Period) << "."
                               << "56";
    QTest::newRow("letter") << int(Qt::Key_A) << "a"
                            << "56";
    QTest::newRow("capital letter") << int(Qt::Key_E) << "E"
                                    << "56";
    QTest::newRow("blank") << int(Qt::Key_Space) << " "
                           << "56";
    QTest::newRow("dollar") << int(Qt::Key_Dollar) << "$"
                            << "56";
    QTest::newRow("Return") << int(Qt::Key_Return) << "\r"
                            << "56";
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "\r"
                                  << "56";
    // Unicode gives the superscript two a numeric value but does not class it as a decimal digit,
    // so a loose digit test would let it in.
    QTest::newRow("superscript digit") << int(Qt::Key_twosuperior) << "\u00b2"
                                       << "56";
}

void TestSpinEdit::typingFilter()
{
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    Window window;
    window.spin.setText(QStringLiteral("56"));
    // The caret is placed after setText, which moves it to the end.
    QVERIFY(FocusAfterFirstCharacter(window));

    // sendKeyEvent takes the text as given, whereas keyClick would derive it from the key.
    QTest::sendKeyEvent(QTest::Click, window.spin.field(), Qt::Key(key), typed, Qt::NoModifier);

    QCOMPARE(window.spin.text(), expected);
}

void TestSpinEdit::enterDoesNotReachWindow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("reachesWindow");

    // Escape passes the filter and the field ignores it, so it shows that the window would see
    // a key that got through.
    QTest::newRow("Escape reaches the window") << int(Qt::Key_Escape) << 0 << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << false;
    // The keypad modifier makes this the event a real keypad sends.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
}

void TestSpinEdit::enterDoesNotReachWindow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, reachesWindow);
    Window window;
    QVERIFY(FocusAfterFirstCharacter(window));

    QTest::keyClick(window.spin.field(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(window.keysReached.contains(key), reachesWindow);
    // The text must stay as it was, whether or not the key went on to the window.
    QCOMPARE(window.spin.text(), QStringLiteral("5"));
}

void TestSpinEdit::pasteIsNotFiltered()
{
    Window window;
    QVERIFY(window.showActive());
    window.spin.setFocus();
    QApplication::clipboard()->setText(QStringLiteral("$1F"));

    // Selecting everything first lets the paste replace the 5 instead of joining it.
    QTest::keyClick(window.spin.field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window.spin.field(), Qt::Key_V, Qt::ControlModifier);

    // The dollar sign and the letter would be refused as typed keys, yet they arrive by pasting
    // and are read as hexadecimal.
    QCOMPARE(window.spin.text(), QStringLiteral("$1F"));
    QCOMPARE(window.spin.value(), 31);
}

void TestSpinEdit::cutIsAllowed()
{
    Window window;
    window.spin.setText(QStringLiteral("  12"));
    QVERIFY(window.showActive());
    window.spin.setFocus();

    QTest::keyClick(window.spin.field(), Qt::Key_A, Qt::ControlModifier);
    // Ctrl+X must pass the key filter although a typed letter does not. The cut text keeps its
    // leading blanks.
    QTest::keyClick(window.spin.field(), Qt::Key_X, Qt::ControlModifier);

    QCOMPARE(window.spin.text(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("  12"));
}

void TestSpinEdit::oneTabStopSelectingAll()
{
    Window window;
    QVERIFY(window.showActive());
    window.before.setFocus();

    QTest::keyClick(&window.before, Qt::Key_Tab);
    QVERIFY(window.spin.field()->hasFocus());
    QCOMPARE(window.spin.field()->selectedText(), QStringLiteral("5"));
    // With the 5 selected, the typed digit replaces it; otherwise both digits would be in the
    // field.
    QTest::keyClick(window.spin.field(), Qt::Key_3);
    QCOMPARE(window.spin.text(), QStringLiteral("3"));

    // One Tab must leave the spin edit altogether, so its arrow buttons may not be tab stops.
    QTest::keyClick(window.spin.field(), Qt::Key_Tab);
    QVERIFY(window.after.hasFocus());
    // Qt reports Shift+Tab as Key_Backtab. Going backwards must also land in the field and not on
    // a button.
    QTest::keyClick(&window.after, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(window.spin.field()->hasFocus());
}

QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
