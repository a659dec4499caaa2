// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clipboard.h"
#include "Memo.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>

#include <QPlainTextEdit>
#include <QtTest>

using namespace pagoro;

namespace {

using Sci = QsciScintillaBase;

// Text, anchor and caret as a text box counts them: characters, one per line break.
struct State {
    // Line breaks are a single \n here, whichever editor the state came from; start() widens them
    // to \r\n for the memo.
    QString text;
    // The end of the selection that stays put. It equals the caret when nothing is selected and
    // exceeds it when the selection runs backwards.
    int anchor = 0;
    int caret = 0;
    bool operator==(const State&) const = default;
};

// Puts a state on one line for failure messages, with each line break written out as a backslash
// and an n.
QString describe(const State& s)
{
    return QStringLiteral("%1 [%2,%3]")
        .arg(QString(s.text).replace(u'\n', QStringLiteral("\\n")))
        .arg(s.anchor)
        .arg(s.caret);
}

// Drops \r after decoding, so that \r\n counts as one character: "a\r\nb" is 4 bytes but 3
// characters. The count is in UTF-16 units, as in Qt's own cursor positions.
int characters(const QByteArray& utf8) { return int(QString::fromUtf8(utf8).remove(u'\r').size()); }

// The way back from characters(): widens the line breaks in front of the position and measures the
// result in UTF-8. In kText, position 27 lies behind one line break, so it becomes byte 28.
int bytesOf(const QString& text, int characters)
{
    return int(text.left(characters).replace(u'\n', QStringLiteral("\r\n")).toUtf8().size());
}

State stateOf(const Memo& memo)
{
    // QByteArray copies the buffer, so the state does not depend on Scintilla's pointer staying
    // valid. The length is passed because the text need not end at the first null byte.
    const QByteArray utf8(
        reinterpret_cast<const char*>(memo.SendScintilla(Sci::SCI_GETCHARACTERPOINTER)),
        memo.SendScintilla(Sci::SCI_GETLENGTH));
    // Scintilla gives positions in bytes, so each one is converted by counting the characters in
    // front of it.
    const auto at = [&](long position) { return characters(utf8.left(position)); };
    return {QString::fromUtf8(utf8).remove(u'\r'), at(memo.SendScintilla(Sci::SCI_GETANCHOR)),
            at(memo.SendScintilla(Sci::SCI_GETCURRENTPOS))};
}

State stateOf(const QPlainTextEdit& box)
{
    // No conversion is needed: toPlainText() separates lines with \n, and the cursor counts each
    // break as one position.
    return {box.toPlainText(), box.textCursor().anchor(), box.textCursor().position()};
}

// The two editors start alike: one typed character to undo, then the selection.
void start(Memo& memo, const State& state)
{
    // The first character is left out here and typed by the key click below, so state.text must
    // not be empty and must begin with a Latin-1 character. The result equals state.text only if
    // that character lands at position 0.
    memo.replaceText(
        QString(state.text).mid(1).replace(u'\n', QStringLiteral("\r\n")).toStdString());
    QTest::keyClick(&memo, state.text[0].toLatin1());
    // Anchor first, then caret, both in bytes: kSelection's 9 and 27 are sent as 9 and 28.
    memo.SendScintilla(Sci::SCI_SETSEL, bytesOf(state.text, state.anchor),
                       bytesOf(state.text, state.caret));
    // Where Up and Down aim, as after the user's own move.
    memo.SendScintilla(Sci::SCI_CHOOSECARETX);
}

void start(QPlainTextEdit& box, const State& state)
{
    // setPlainText() also clears the undo history and puts the cursor at the start, so the key
    // click is the one step to undo and its character comes first.
    box.setPlainText(state.text.mid(1));
    QTest::keyClick(&box, state.text[0].toLatin1());
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(state.anchor);
    // KeepAnchor leaves the anchor where the line above put it; without it the selection would
    // collapse to the caret. textCursor() returned a copy, so nothing shows until setTextCursor().
    cursor.setPosition(state.caret, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
}

// Lines that start with blanks, so that Home shows where it goes; a selection over two lines, so
// that Tab shows whether it indents; and a caret within a word, without a selection.
const QString kText = QStringLiteral("Xalpha beta gamma\n    delta epsilon zeta\n  eta theta iota");
// Runs from position 9, inside "beta", over the break at 17 to position 27, which is column 9 of
// the second line. kText has to be defined above, as these constants are initialised in order.
const State kSelection{kText, 9, 27};
const State kCaret{kText, 27, 27};

void press(QWidget* widget, const QList<int>& keys)
{
    // A copy, not a reference: the swap below must not reach the caller's list, which is pressed
    // in the other editor too.
    for (int combined : keys) {
        // Qt's text box redoes on Ctrl+Y only on Windows, where the page editor's users come from.
        if (qobject_cast<QPlainTextEdit*>(widget) &&
            combined == (Qt::CTRL | Qt::Key_Y).toCombined())
            combined = (Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toCombined();
        const auto key = QKeyCombination::fromCombined(combined);
        QTest::keyClick(widget, key.key(), key.keyboardModifiers());
    }
}

QString keyName(const QList<int>& keys)
{
    QStringList names;
    for (const int key : keys)
        names << QKeySequence(key).toString();
    return names.join(QStringLiteral(", "));
}

// Asks a plain QsciScintilla rather than a Memo, so the list holds the library's defaults whatever
// the Memo has rebound. A key of 0 means none is bound, and repeated keys are dropped so that each
// gets its rows once.
QList<int> qsciDefaultKeys()
{
    QsciScintilla fresh;
    QList<int> keys;
    for (const QsciCommand* command : fresh.standardCommands()->commands())
        for (const int key : {command->key(), command->alternateKey()})
            if (key && !keys.contains(key))
                keys << key;
    return keys;
}

} // namespace

// Has to stand outside the namespace and ahead of the test class, whose data columns and QFETCH
// carry State values.
Q_DECLARE_METATYPE(State)

class TestMemoKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both editors are built once and shared by the test functions, so each test has to call
        // start() before it relies on their content.
        memo = std::make_unique<Memo>();
        box = std::make_unique<QPlainTextEdit>();
        // The same monospace font, so that Up and Down keep the same column in both.
        box->setFont(memo->lexer()->font(0));
        for (QWidget* widget :
             {static_cast<QWidget*>(memo.get()), static_cast<QWidget*>(box.get())}) {
            // Equal sizes, since the distance of Page Up and Page Down depends on the visible
            // height.
            widget->resize(500, 300);
            widget->show();
            QVERIFY(QTest::qWaitForWindowExposed(widget));
        }
    }

    // Every key QScintilla binds by default does what the text box does with it, or nothing. A
    // character typed after it shows a changed mode (overtype) as well.
    void defaultBindingsActAsInATextBoxOrNotAtAll_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<State>("before");
        const QList<int> keys = qsciDefaultKeys();
        // With an empty or shortened key list the loop would add few rows or none, and the test
        // would pass without having tried the keys.
        QVERIFY(keys.size() > 60);
        for (const int key : keys) {
            const QString name = keyName({key});
            QTest::addRow("%s, selection", qPrintable(name)) << key << kSelection;
            QTest::addRow("%s, caret", qPrintable(name)) << key << kCaret;
        }
    }

    void defaultBindingsActAsInATextBoxOrNotAtAll()
    {
        QFETCH(int, key);
        QFETCH(State, before);
        const auto after = [&](auto& editor, bool pressKey) {
            // Refilled before each run, because a cut or copy key in the run before replaces the
            // clipboard.
            putOnClipboard(QStringLiteral("Ablage"));
            start(editor, before);
            if (pressKey)
                press(&editor, {key});
            QTest::keyClick(&editor, 'Q');
            return stateOf(editor);
        };
        const State inMemo = after(*memo, true);
        const State inBox = after(*box, true);
        // The same steps without the key, as the measure for "does nothing".
        const State untouched = after(*memo, false);
        if (inMemo != inBox && inMemo != untouched)
            QFAIL(qPrintable(QStringLiteral("Memo: %1\nText box: %2\nUnchanged: %3")
                                 .arg(describe(inMemo), describe(inBox), describe(untouched))));
    }

    // The keys a text box user reaches for work as there, Tab included.
    void textBoxKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<State>("before");
        const auto k = [](QKeyCombination c) { return c.toCombined(); };
        // Keys in one row are pressed in turn. Copying changes neither text nor selection, so
        // those rows go on to End and paste; redo rows undo first; Insert is followed by a letter
        // that would overwrite if the mode had changed.
        const QList<QList<int>> rows = {
            {Qt::Key_Left},
            {Qt::Key_Right},
            {Qt::Key_Up},
            {Qt::Key_Down},
            {k(Qt::SHIFT | Qt::Key_Left)},
            {k(Qt::SHIFT | Qt::Key_Right)},
            {k(Qt::SHIFT | Qt::Key_Up)},
            {k(Qt::SHIFT | Qt::Key_Down)},
            {k(Qt::CTRL | Qt::Key_Left)},
            {k(Qt::CTRL | Qt::Key_Right)},
            {k(Qt::CTRL | Qt::SHIFT | Qt::Key_Left)},
            {k(Qt::CTRL | Qt::SHIFT | Qt::Key_Right)},
            {Qt::Key_Home},
            {Qt::Key_End},
            {k(Qt::SHIFT | Qt::Key_Home)},
            {k(Qt::SHIFT | Qt::Key_End)},
            {k(Qt::CTRL | Qt::Key_Home)},
            {k(Qt::CTRL | Qt::Key_End)},
            {k(Qt::CTRL | Qt::SHIFT | Qt::Key_Home)},
            {k(Qt::CTRL | Qt::SHIFT | Qt::Key_End)},
            {Qt::Key_PageUp},
            {Qt::Key_PageDown},
            {k(Qt::SHIFT | Qt::Key_PageUp)},
            {k(Qt::SHIFT | Qt::Key_PageDown)},
            {Qt::Key_Backspace},
            {k(Qt::SHIFT | Qt::Key_Backspace)},
            {Qt::Key_Delete},
            {k(Qt::CTRL | Qt::Key_Backspace)},
            {k(Qt::CTRL | Qt::Key_Delete)},
            {Qt::Key_Tab},
            {Qt::Key_Return},
            {k(Qt::CTRL | Qt::Key_A)},
            {k(Qt::CTRL | Qt::Key_X)},
            {k(Qt::SHIFT | Qt::Key_Delete)},
            {k(Qt::CTRL | Qt::Key_V)},
            {k(Qt::SHIFT | Qt::Key_Insert)},
            {k(Qt::CTRL | Qt::Key_C), Qt::Key_End, k(Qt::CTRL | Qt::Key_V)},
            {k(Qt::CTRL | Qt::Key_Insert), Qt::Key_End, k(Qt::CTRL | Qt::Key_V)},
            {k(Qt::CTRL | Qt::Key_Z)},
            {k(Qt::CTRL | Qt::Key_Z), k(Qt::CTRL | Qt::Key_Y)},
            {k(Qt::CTRL | Qt::Key_Z), k(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
            {Qt::Key_Insert, Qt::Key_A},
        };
        for (const QList<int>& keys : rows) {
            QTest::addRow("%s, selection", qPrintable(keyName(keys))) << keys << kSelection;
            QTest::addRow("%s, caret", qPrintable(keyName(keys))) << keys << kCaret;
        }
    }

    void textBoxKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(State, before);
        const auto after = [&](auto& editor) {
            putOnClipboard(QStringLiteral("Ablage"));
            start(editor, before);
            press(&editor, keys);
            return stateOf(editor);
        };
        const State inMemo = after(*memo);
        const State inBox = after(*box);
        // Stricter than the test above: doing nothing is not enough here. Comparing the
        // descriptions lets QCOMPARE print both states.
        QCOMPARE(describe(inMemo), describe(inBox));
    }

    // Shift+Tab neither indents nor un-indents, nor leaves the editor.
    void shiftTabChangesNothing()
    {
        start(*memo, kSelection);
        memo->setFocus();
        const State before = stateOf(*memo);
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
        QTest::keyClick(memo.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(describe(stateOf(*memo)), describe(before));
    }

    void ctrlZeroResetsTheZoom()
    {
        start(*memo, kCaret);
        QTest::keyClick(memo.get(), Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(memo.get(), Qt::Key_Plus, Qt::ControlModifier);
        // Two steps give 2 only from a zoom of 0, so no earlier test may leave the memo zoomed.
        QCOMPARE(memo->SendScintilla(Sci::SCI_GETZOOM), 2);
        QTest::keyClick(memo.get(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(memo->SendScintilla(Sci::SCI_GETZOOM), 0);
        // The shortcuts must not type their characters or move the caret.
        QCOMPARE(describe(stateOf(*memo)), describe(kCaret));
    }

private:
    std::unique_ptr<Memo> memo;
    std::unique_ptr<QPlainTextEdit> box;
};

QTEST_MAIN(TestMemoKeys)
#include "tst_memokeys.moc"
