// SPDX-License-Identifier: GPL-3.0-or-later
// The keys and clicks that edit a single-line field, as real key and mouse events: cursor keys
// with Shift and Ctrl, Home and End, deleting, undo and redo, the clipboards, read-only fields,
// selecting by mouse, the context menu. Each row ends with the field's text, cursor and selection.
#include "Clipboard.h"
#include "LineEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

using namespace pagoro;

namespace {

using Keys = QList<QKeyCombination>;

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;

// QKeyCombination takes the modifiers first; this turns the order round so that the rows below
// name the key first and may leave the modifiers out.
QKeyCombination key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QKeyCombination(modifiers, k);
}

// Letters and digits are typed as text.
void press(QWidget* widget, QKeyCombination combination)
{
    const Qt::Key k = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QString text;
    // The key codes from A to Z are consecutive, so Key_X lies 23 after Key_A and gives "x". With
    // a modifier held the text stays empty, and the field has to act on the key code and modifiers
    // alone.
    if (modifiers == Qt::NoModifier && k >= Qt::Key_A && k <= Qt::Key_Z)
        text = QChar(u'a' + (k - Qt::Key_A));
    QTest::sendKeyEvent(QTest::Press, widget, k, text, modifiers);
    QTest::sendKeyEvent(QTest::Release, widget, k, text, modifiers);
}

} // namespace

// Each row gets a field of its own, so undo steps, the read-only state and the selection cannot
// leak from one row into the next.
class TestFieldKeys : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        field_ = std::make_unique<LineEdit>();
        field_->resize(300, 24);
        field_->show();
        field_->activateWindow();
        // The keyboard focus takes effect only in an active window, so this wait comes before
        // setFocus().
        QVERIFY(QTest::qWaitForWindowActive(field_.get()));
        field_->setFocus();
        // The numbers in the tables depend on this text: 14 characters, with the words starting at
        // 0, 5 and 10.
        field_->setText(QStringLiteral("eins zwei drei"));
    }

    // Removes the window after each row, so that the next field does not compete with it for
    // activation.
    void cleanup() { field_.reset(); }

    void keysEdit_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("readOnly");
        // Text to put into the mouse selection before the keys are pressed; an empty one leaves
        // that selection alone.
        QTest::addColumn<QString>("mouseSelection");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("selected");

        // Stands in the rows that expect the text to be unchanged.
        const QString t = QStringLiteral("eins zwei drei");
        // The return type is spelled out because a lambda would otherwise return by value, and the
        // values have to be streamed into the row that Qt Test holds.
        const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
        // Moving
        row("Left") << 4 << false << "" << Keys{key(Qt::Key_Left)} << t << 3 << "";
        row("Right") << 4 << false << "" << Keys{key(Qt::Key_Right)} << t << 5 << "";
        // From 4 the cursor moves to 3, and the character between, the "s" of "eins", is selected.
        row("Shift+Left") << 4 << false << "" << Keys{key(Qt::Key_Left, Shift)} << t << 3 << "s";
        row("Shift+Right twice") << 0 << false << ""
                                 << Keys{key(Qt::Key_Right, Shift), key(Qt::Key_Right, Shift)} << t
                                 << 2 << "ei";
        // Two steps select from 4 back to 2. Left then only drops the selection and stays at 2,
        // not 1.
        row("Left ends a selection at its start")
            << 4 << false << ""
            << Keys{key(Qt::Key_Left, Shift), key(Qt::Key_Left, Shift), key(Qt::Key_Left)} << t << 2
            << "";
        // The cursor stands at 2, the left end of the selection, yet Right goes to the right end
        // at 4 instead of one step on to 3.
        row("Right ends a selection at its end")
            << 4 << false << ""
            << Keys{key(Qt::Key_Left, Shift), key(Qt::Key_Left, Shift), key(Qt::Key_Right)} << t
            << 4 << "";
        row("Ctrl+Left") << 9 << false << "" << Keys{key(Qt::Key_Left, Ctrl)} << t << 5 << "";
        // Jumps past the blank to the start of the next word: from 0 to 5, not to 4.
        row("Ctrl+Right") << 0 << false << "" << Keys{key(Qt::Key_Right, Ctrl)} << t << 5 << "";
        row("Ctrl+Shift+Right") << 0 << false << "" << Keys{key(Qt::Key_Right, Ctrl | Shift)} << t
                                << 5 << "eins ";
        // From the end at 14 back to the start of "drei" at 10.
        row("Ctrl+Shift+Left") << 14 << false << "" << Keys{key(Qt::Key_Left, Ctrl | Shift)} << t
                               << 10 << "drei";
        row("Home") << 7 << false << "" << Keys{key(Qt::Key_Home)} << t << 0 << "";
        row("End") << 3 << false << "" << Keys{key(Qt::Key_End)} << t << 14 << "";
        row("Shift+Home") << 7 << false << "" << Keys{key(Qt::Key_Home, Shift)} << t << 0
                          << "eins zw";
        row("Shift+End") << 10 << false << "" << Keys{key(Qt::Key_End, Shift)} << t << 14 << "drei";
        row("Ctrl+A") << 3 << false << "" << Keys{key(Qt::Key_A, Ctrl)} << t << 14 << t;
        // Deleting
        row("Backspace") << 4 << false << "" << Keys{key(Qt::Key_Backspace)} << "ein zwei drei" << 3
                         << "";
        row("Delete") << 0 << false << "" << Keys{key(Qt::Key_Delete)} << "ins zwei drei" << 0
                      << "";
        row("Backspace at the start")
            << 0 << false << "" << Keys{key(Qt::Key_Backspace)} << t << 0 << "";
        row("Delete at the end") << 14 << false << "" << Keys{key(Qt::Key_Delete)} << t << 14 << "";
        // Deletes back from 9 to the start of the word at 5. The blanks on both sides stay, hence
        // two in a row.
        row("Ctrl+Backspace") << 9 << false << "" << Keys{key(Qt::Key_Backspace, Ctrl)}
                              << "eins  drei" << 5 << "";
        // Deletes as far as Ctrl+Right would move, from 5 to 10, so the blank after "zwei" goes
        // too.
        row("Ctrl+Delete") << 5 << false << "" << Keys{key(Qt::Key_Delete, Ctrl)} << "eins drei"
                           << 5 << "";
        // Removes just the selected "drei", not one more character before it; the cursor ends
        // where the selection began.
        row("Backspace deletes the selection")
            << 14 << false << "" << Keys{key(Qt::Key_Left, Ctrl | Shift), key(Qt::Key_Backspace)}
            << "eins zwei " << 10 << "";
        row("typing replaces the selection")
            << 3 << false << "" << Keys{key(Qt::Key_A, Ctrl), key(Qt::Key_X)} << "x" << 1 << "";
        // Undo and redo
        row("Ctrl+Z takes typing back")
            << 14 << false << "" << Keys{key(Qt::Key_X), key(Qt::Key_Y), key(Qt::Key_Z, Ctrl)} << t
            << 14 << "";
        // One undo takes back both letters as a single step, and one redo returns both, so the
        // cursor ends at 14 + 2 = 16.
        row("Ctrl+Shift+Z brings it back")
            << 14 << false << ""
            << Keys{key(Qt::Key_X), key(Qt::Key_Y), key(Qt::Key_Z, Ctrl),
                    key(Qt::Key_Z, Ctrl | Shift)}
            << "eins zwei dreixy" << 16 << "";
        row("Ctrl+Y brings it back")
            << 14 << false << ""
            << Keys{key(Qt::Key_X), key(Qt::Key_Y), key(Qt::Key_Z, Ctrl), key(Qt::Key_Y, Ctrl)}
            << "eins zwei dreixy" << 16 << "";
        // The final End puts the cursor in a known place and drops any selection the undo may
        // leave, so the row checks the restored text alone.
        row("Ctrl+Z takes a deletion back")
            << 9 << false << ""
            << Keys{key(Qt::Key_Backspace, Ctrl), key(Qt::Key_Z, Ctrl), key(Qt::Key_End)} << t << 14
            << "";
        // The clipboards
        row("Ctrl+C, Ctrl+V") << 0 << false << ""
                              << Keys{key(Qt::Key_Right, Ctrl | Shift), key(Qt::Key_C, Ctrl),
                                      key(Qt::Key_End), key(Qt::Key_V, Ctrl)}
                              << "eins zwei dreieins " << 19 << "";
        // Cutting "eins " leaves 9 characters; pasting those 5 at the end makes 14 again.
        row("Ctrl+X, Ctrl+V") << 0 << false << ""
                              << Keys{key(Qt::Key_Right, Ctrl | Shift), key(Qt::Key_X, Ctrl),
                                      key(Qt::Key_End), key(Qt::Key_V, Ctrl)}
                              << "zwei dreieins " << 14 << "";
        row("Ctrl+Insert, Shift+Insert")
            << 0 << false << ""
            << Keys{key(Qt::Key_Right, Ctrl | Shift), key(Qt::Key_Insert, Ctrl), key(Qt::Key_End),
                    key(Qt::Key_Insert, Shift)}
            << "eins zwei dreieins " << 19 << "";
        row("Shift+Delete, Shift+Insert")
            << 0 << false << ""
            << Keys{key(Qt::Key_Right, Ctrl | Shift), key(Qt::Key_Delete, Shift), key(Qt::Key_End),
                    key(Qt::Key_Insert, Shift)}
            << "zwei dreieins " << 14 << "";
        // The clipboard holds "vorher" and the mouse selection "neu", so the result tells which
        // one was pasted: 14 + 3 = 17.
        row("Ctrl+Shift+Insert pastes the mouse selection")
            << 14 << false << "neu" << Keys{key(Qt::Key_Insert, Ctrl | Shift)}
            << "eins zwei dreineu" << 17 << "";
        // A read-only field moves, selects and copies, and changes nothing.
        row("read-only: typing") << 14 << true << "" << Keys{key(Qt::Key_X)} << t << 14 << "";
        row("read-only: Backspace")
            << 14 << true << "" << Keys{key(Qt::Key_Backspace)} << t << 14 << "";
        // Ctrl+A works in a read-only field, and the selection has to survive the refused cut.
        row("read-only: Ctrl+X") << 14 << true << ""
                                 << Keys{key(Qt::Key_A, Ctrl), key(Qt::Key_X, Ctrl)} << t << 14
                                 << t;
        // Pasting the copied text over itself would leave the same text and cursor. Only the
        // selection that is still there shows that nothing was pasted.
        row("read-only: Ctrl+V") << 14 << true << ""
                                 << Keys{key(Qt::Key_A, Ctrl), key(Qt::Key_C, Ctrl),
                                         key(Qt::Key_V, Ctrl)}
                                 << t << 14 << t;
        row("read-only: Shift+Home")
            << 7 << true << "" << Keys{key(Qt::Key_Home, Shift)} << t << 0 << "eins zw";
    }

    void keysEdit()
    {
        QFETCH(int, start);
        QFETCH(bool, readOnly);
        QFETCH(QString, mouseSelection);
        QFETCH(Keys, keys);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, selected);
        // A known text on the clipboard keeps a row from pasting what an earlier row copied.
        putOnClipboard(QStringLiteral("vorher"));
        if (!mouseSelection.isEmpty())
            putOnClipboard(mouseSelection, QClipboard::Selection);
        field_->setReadOnly(readOnly);
        // Comes before the keys because each row counts its moves from this position, with nothing
        // selected.
        field_->setCursorPosition(start);
        for (QKeyCombination combination : keys)
            press(field_.get(), combination);
        QCOMPARE(field_->text(), text);
        QCOMPARE(field_->cursorPosition(), cursor);
        QCOMPARE(field_->selectedText(), selected);
    }

    // Selecting by mouse fills the X11 mouse selection, as in every program on the desktop.
    void clicksSelect_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("selected");
        QTest::newRow("double click: a word") << 2 << "zwei";
        QTest::newRow("triple click: all") << 3 << "eins zwei drei";
    }

    void clicksSelect()
    {
        QFETCH(int, clicks);
        QFETCH(QString, selected);
        // On a platform without a mouse selection this test fails here instead of waiting in vain
        // below.
        QVERIFY(QGuiApplication::clipboard()->supportsSelection());
        // Overwrites what an earlier row selected, so that the final check can pass only on a new
        // selection.
        putOnClipboard(QStringLiteral("vorher"), QClipboard::Selection);
        field_->setCursorPosition(0);
        // With the cursor at 0, its rectangle gives the x of the text's left edge. Adding the
        // width of "eins zw" in the field's font lands in the middle of "zwei", whatever the font.
        const QPoint onZwei(field_->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() +
                                QFontMetrics(field_->font()).horizontalAdvance("eins zw"),
                            field_->height() / 2);
        QTest::mouseDClick(field_.get(), Qt::LeftButton, {}, onZwei);
        QTest::mouseRelease(field_.get(), Qt::LeftButton, {}, onZwei);
        // A further click at the same spot soon after a double click counts as the third and
        // selects the whole text.
        if (clicks == 3)
            QTest::mouseClick(field_.get(), Qt::LeftButton, {}, onZwei);
        QCOMPARE(field_->selectedText(), selected);
        // The selection belongs to the desktop and may be updated with a delay, so it is polled
        // rather than read once.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), selected);
    }

    void dragSelects()
    {
        putOnClipboard(QStringLiteral("vorher"), QClipboard::Selection);
        field_->setCursorPosition(0);
        const int left = field_->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        const QFontMetrics metrics(field_->font());
        const int y = field_->height() / 2;
        // One pixel right of the text's edge still falls in the left half of the "e", so the
        // selection starts at 0.
        QTest::mousePress(field_.get(), Qt::LeftButton, {}, QPoint(left + 1, y));
        // A move has no button of its own but reports the left one as held, and that is what makes
        // it a drag. Its x is the end of "eins", which puts the cursor at 4.
        QMouseEvent move(QEvent::MouseMove, QPointF(left + metrics.horizontalAdvance("eins"), y),
                         field_->mapToGlobal(QPointF(left + metrics.horizontalAdvance("eins"), y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field_.get(), &move);
        // Releasing at the same point as the move keeps the selection as the drag left it.
        QTest::mouseRelease(field_.get(), Qt::LeftButton, {},
                            QPoint(left + metrics.horizontalAdvance("eins"), y));
        QCOMPARE(field_->selectedText(), QStringLiteral("eins"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection),
                     QStringLiteral("eins"));
    }

    // The context menu is Qt's own for a line edit, in the language Qt speaks; a read-only field
    // offers only copying and selecting.
    void contextMenuOffers_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("actions");
        // The texts are looked up in QLineEdit's own translation context, so the row holds in any
        // language loaded for Qt.
        QTest::newRow("editable") << false
                                  << QStringList{
                                         QLineEdit::tr("&Undo"),     QLineEdit::tr("&Redo"),
                                         QLineEdit::tr("Cu&t"),      QLineEdit::tr("&Copy"),
                                         QLineEdit::tr("&Paste"),    QLineEdit::tr("Delete"),
                                         QLineEdit::tr("Select All")};
        QTest::newRow("read-only")
            << true << QStringList{QLineEdit::tr("&Copy"), QLineEdit::tr("Select All")};
    }

    void contextMenuOffers()
    {
        QFETCH(bool, readOnly);
        QFETCH(QStringList, actions);
        field_->setReadOnly(readOnly);
        const QPoint at(field_->width() / 2, field_->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, field_->mapToGlobal(at));
        QApplication::sendEvent(field_.get(), &event);
        // The menu opens as a popup without blocking, so it can be found here right after the
        // event was handled.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList offered;
        // Separators are left out, and a shortcut shown after a tab is cut off: "&Copy\tCtrl+C"
        // counts as "&Copy".
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                offered << action->text().section(u'\t', 0, 0);
        // Closed before the comparison, because a failing QCOMPARE returns at once and would leave
        // the popup open.
        menu->close();
        QCOMPARE(offered, actions);
    }

private:
    // Owned here and null between rows: init() makes the field and cleanup() deletes it.
    std::unique_ptr<LineEdit> field_;
};

// Supplies main() with a QApplication, which the widgets need; the moc code is included below
// because the class is declared in this source file.
QTEST_MAIN(TestFieldKeys)
#include "tst_fieldkeys.moc"
