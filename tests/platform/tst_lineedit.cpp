// SPDX-License-Identifier: GPL-3.0-or-later
// Every way text reaches a single-line field: typing, the clipboard by key, menu and middle
// click, a drop and an input method. The field shows exactly what it hands over.
#include "Clipboard.h"
#include "CodePage.h"
#include "LineEdit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

using namespace pagoro;

namespace {

// Sends the same texts into a LineEdit by different routes and expects the same bytes from all of
// them. init() builds a fresh, active field holding an x before every test and row; the helpers
// above the class imitate a keyboard, the context menu and a drag. The main test is driven by a
// table that crosses routes with texts, and it ends with an undo that must lead back to the x. The
// remaining tests look at undo steps, a replaced selection and a very long paste.
enum class Path { Typed, CtrlV, ShiftInsert, Menu, MiddleClick, Drop, InputMethod };

std::string bytes(const QByteArray& a) { return std::string(a.constData(), size_t(a.size())); }

// One key press per character, as a keyboard layout delivers it: a surrogate pair comes whole.
void type(QWidget* field, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate at the very end has no partner and goes alone, with n = 1. Adding n - 1
        // below skips the second unit of a pair, which has already been sent.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// Four pixels inside the right edge and at half height, which is behind the short text of these
// tests, so that a click or drop there inserts after the x.
QPoint endOfText(const QWidget* field) { return {field->width() - 4, field->height() / 2}; }

bool pasteThroughTheMenu(LineEdit* field)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, endOfText(field),
                            field->mapToGlobal(endOfText(field)));
    QApplication::sendEvent(field, &event);
    // The menu has to be open by the time sendEvent returns, so this relies on the field showing
    // it without waiting for a choice. With no popup open the paste counts as failed.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    QAction* paste = nullptr;
    // The text is matched by its beginning because Qt may add the shortcut behind the name. Going
    // through tr() keeps the match right when Qt's own texts are translated.
    for (QAction* action : menu->actions())
        if (action->text().startsWith(QLineEdit::tr("&Paste")))
            paste = action;
    if (paste)
        paste->trigger();
    // An open popup would take the input meant for the field in later steps, so it is closed
    // whether or not the action was found.
    menu->close();
    return paste != nullptr;
}

// As a drag from another program ends: the field takes the drag on entering, then the drop.
void drop(LineEdit* field, const QString& text)
{
    // The data may live on the stack because sendEvent delivers both events before it returns.
    QMimeData data;
    data.setText(text);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(endOfText(field), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QDropEvent event(endOfText(field), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &event);
}

} // namespace

class TestLineEdit : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        field = std::make_unique<LineEdit>();
        field->resize(300, 24);
        field->show();
        field->activateWindow();
        // Key presses and clipboard shortcuts need a field with the focus, so a test does not
        // begin until the window is active.
        QVERIFY(QTest::qWaitForWindowActive(field.get()));
        field->setText(QStringLiteral("x"));
    }

    void arrivingTextFitsTheCodePage_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<QString>("arriving");
        QTest::addColumn<QByteArray>("expected");

        const QString undefined =
            QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D);
        // The expected bytes leave out the leading x, which is put in front when the rows are
        // built. The euro sign is the single byte 0x80, while a character without a byte becomes a
        // decimal reference.
        const struct {
            const char* name;
            QString arriving;
            QByteArray expected;
            bool typeable;
        } cases[] = {
            {"outside the code page", QStringLiteral("a→Ł≤Ω"), "a&#8594;&#321;&#8804;&#937;", true},
            {"beyond the basic plane", QStringLiteral("😀!"), "&#128512;!", true},
            {"umlauts and euro", QStringLiteral("Grüße €"),
             "Gr\xfc\xdf"
             "e \x80",
             true},
            {"no-break space", QString(QChar(0xA0)), "\xa0", true},
            // Control characters, which no key types.
            {"undefined bytes", undefined, "\x81\x8d\x8f\x90\x9d", false},
            {"NUL", QStringLiteral("abc") + QChar(0) + QStringLiteral("def"), "abcdef", false},
            {"CR LF", QStringLiteral("eins\r\nzwei"), "eins zwei", false},
            {"lone CR and LF", QStringLiteral("a\rb\nc\n"), "a b c ", false},
        };
        const struct {
            const char* name;
            Path path;
        } paths[] = {
            {"typed", Path::Typed},
            {"Ctrl+V", Path::CtrlV},
            {"Shift+Insert", Path::ShiftInsert},
            {"menu", Path::Menu},
            {"middle click", Path::MiddleClick},
            {"drop", Path::Drop},
            {"input method", Path::InputMethod},
        };
        // Six routes take all eight texts and typing takes the four typeable ones, which makes 6 *
        // 8 + 4 = 52 rows.
        for (const auto& p : paths)
            for (const auto& c : cases)
                if (c.typeable || p.path != Path::Typed)
                    QTest::addRow("%s: %s", p.name, c.name)
                        << p.path << c.arriving << QByteArray("x") + c.expected;
    }

    // The insertion is one undo step, however many characters it became.
    void arrivingTextFitsTheCodePage()
    {
        QFETCH(Path, path);
        QFETCH(QString, arriving);
        QFETCH(QByteArray, expected);
        switch (path) {
        case Path::Typed: type(field.get(), arriving); break;
        case Path::CtrlV:
            putOnClipboard(arriving, QClipboard::Clipboard);
            QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
            break;
        case Path::ShiftInsert:
            putOnClipboard(arriving, QClipboard::Clipboard);
            QTest::keyClick(field.get(), Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case Path::Menu:
            putOnClipboard(arriving, QClipboard::Clipboard);
            QVERIFY(pasteThroughTheMenu(field.get()));
            break;
        case Path::MiddleClick:
            // A middle click pastes the primary selection, not the clipboard, and not every
            // platform has one.
            QVERIFY(QGuiApplication::clipboard()->supportsSelection());
            putOnClipboard(arriving, QClipboard::Selection);
            QTest::mouseClick(field.get(), Qt::MiddleButton, {}, endOfText(field.get()));
            break;
        case Path::Drop: drop(field.get(), arriving); break;
        case Path::InputMethod: {
            QInputMethodEvent event;
            event.setCommitString(arriving);
            QApplication::sendEvent(field.get(), &event);
            break;
        }
        }
        // The bytes handed over and the text shown are checked separately: decoding the expected
        // bytes must give exactly what the user sees.
        QCOMPARE(QByteArray::fromStdString(field->bytes()), expected);
        QCOMPARE(field->text(), codepage::decode(bytes(expected)));
        field->undo();
        QCOMPARE(field->text(), QStringLiteral("x"));
    }

    // A paste is its own undo step, apart from the typing around it.
    void pasteBetweenTypingIsOneUndoStep()
    {
        QTest::keyClicks(field.get(), "ab");
        putOnClipboard(QStringLiteral("→"), QClipboard::Clipboard);
        QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClicks(field.get(), "cd");
        QCOMPARE(field->text(), QStringLiteral("xab&#8594;cd"));
        // The first undo takes back cd, the second all seven characters of the reference at once,
        // and ab is still there.
        field->undo();
        QCOMPARE(field->text(), QStringLiteral("xab&#8594;"));
        field->undo();
        QCOMPARE(field->text(), QStringLiteral("xab"));
    }

    void aPasteReplacesTheSelection()
    {
        field->selectAll();
        putOnClipboard(QStringLiteral("Ω"), QClipboard::Clipboard);
        QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("&#937;"));
        // Removing the selected x and inserting the reference count as one step, so a single undo
        // brings the x back.
        field->undo();
        QCOMPARE(field->text(), QStringLiteral("x"));
    }

    void aHundredThousandCharactersArriveWhole()
    {
        // Far longer than the 32767 characters a QLineEdit takes by default. The sign at the end,
        // which grows to seven characters, shows that nothing was cut off behind the long run.
        const QString text = QString(100000, u'ä') + u'≤';
        putOnClipboard(text, QClipboard::Clipboard);
        QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(),
                 QStringLiteral("x") + QString(100000, u'ä') + QStringLiteral("&#8804;"));
        QCOMPARE(field->bytes(), "x" + std::string(100000, '\xe4') + "&#8804;");
    }

private:
    // Assigning a new field in init() destroys the previous one. The last goes with the test
    // object, before the application that QTEST_MAIN creates ahead of it.
    std::unique_ptr<LineEdit> field;
};

QTEST_MAIN(TestLineEdit)
#include "tst_lineedit.moc"
