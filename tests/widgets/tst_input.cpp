// SPDX-License-Identifier: GPL-3.0-or-later
// Every way text reaches a single-line field, the page editor and a composer editor: typing, the
// clipboard by key, menu and middle click, a drop and an input method. Each shows exactly what it
// hands over, and one undo takes an insertion back whole.
#include "Clipboard.h"
#include "CodePage.h"
#include "LineEdit.h"
#include "Memo.h"
#include "PlainMemo.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

#include <functional>

using namespace pagoro;

namespace {

// Sends a set of texts through several input routes into three kinds of editor and compares the
// bytes each editor then holds. The data function crosses editor kind, route and text into rows.
// For each row the test builds a Target, whose callbacks hide which widget it is, delivers the
// text by the chosen route, checks the bytes, and undoes once to get back to "x". The remaining
// tests work on a shared field that init() replaces before each run, and they look at undo steps,
// selections and size.
enum class Path {
    Typed,
    AltTyped,
    CtrlAltTyped,
    CtrlV,
    ShiftInsert,
    Menu,
    MiddleClick,
    Drop,
    InputMethod
};
enum class Kind { Field, PageEditor, ComposerEditor };

// A widget holding "x" with the caret after it and nothing to undo.
struct Target {
    // Owns the widget. The callbacks below capture its raw address, which stays valid when the
    // Target is moved but not once the widget is destroyed.
    std::unique_ptr<QWidget> widget;
    QWidget* surface = nullptr; // what the mouse and drops reach
    // Code page bytes rather than UTF-8, so "ü" reads back as the single byte 0xFC.
    std::function<QByteArray()> bytes;
    std::function<void()> undo;
};

Target makeTarget(Kind kind)
{
    Target t;
    if (kind == Kind::Field) {
        auto* field = new LineEdit(QStringLiteral("x"));
        field->resize(300, 24);
        t.widget.reset(field);
        t.surface = field;
        t.bytes = [field] { return QByteArray::fromStdString(field->bytes()); };
        t.undo = [field] { field->undo(); };
    } else if (kind == Kind::PageEditor) {
        auto* memo = new Memo;
        memo->resize(400, 200);
        memo->replaceText("x");
        // The expected bytes all begin with the "x", so the caret has to stand behind it before
        // anything arrives.
        memo->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        t.widget.reset(memo);
        // In a scroll area, mouse and drag events belong to the viewport, while key and input
        // method events go to the editor itself.
        t.surface = memo->viewport();
        t.bytes = [memo] { return QByteArray::fromStdString(memo->text()); };
        t.undo = [memo] { memo->undo(); };
    } else {
        auto* memo = new PlainMemo;
        memo->resize(170, 145);
        memo->setPlainText(QStringLiteral("x"));
        memo->moveCursor(QTextCursor::End);
        t.widget.reset(memo);
        t.surface = memo->viewport();
        t.bytes = [memo] { return QByteArray::fromStdString(memo->text()); };
        t.undo = [memo] { memo->undo(); };
    }
    return t;
}

// One key press per character, as a keyboard layout delivers it: a surrogate pair comes whole.
// With modifiers, as a layout reached by Alt or Ctrl+Alt (AltGr on some remote desktops) sends
// them: on a letter key.
void type(QWidget* widget, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A letter key with Alt or Ctrl+Alt could also be read as a shortcut, so these rows show that
    // the text carried by the event wins.
    const Qt::Key key = modifiers == Qt::NoModifier ? Qt::Key_unknown : Qt::Key_Q;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "😀!" is three UTF-16 units: the first press carries two and the second carries "!". A
        // high surrogate at the very end has no partner and is sent alone.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, key, text.mid(i, n), modifiers);
        i += n - 1;
    }
}

// Right of the first line's end.
QPoint endOfText(const QWidget* surface) { return {surface->width() - 8, 8}; }

// Returns false if no menu came up or it has no paste entry, so the caller can fail the row.
bool pasteThroughTheMenu(LineEdit* field)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, endOfText(field),
                            field->mapToGlobal(endOfText(field)));
    // The menu is looked up after this returns, which works only while the field opens it without
    // blocking; a menu run modally would hold the test here.
    QApplication::sendEvent(field, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    QAction* paste = nullptr;
    // Comparing only the start of the label ignores a shortcut appended to it, and Qt's own
    // translation context keeps the match valid in another language.
    for (QAction* action : menu->actions())
        if (action->text().startsWith(QLineEdit::tr("&Paste")))
            paste = action;
    if (paste)
        paste->trigger();
    menu->close();
    // Once the menu is closed its actions may be gone with it, so the pointer is compared with
    // null and not followed.
    return paste != nullptr;
}

// As a drag from another program ends: the widget takes the drag on entering, follows it, then
// takes the drop.
void drop(QWidget* surface, const QString& text)
{
    // The three events only point to this data, so it must outlive them all.
    QMimeData data;
    data.setText(text);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const QPoint at = endOfText(surface);
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    // QApplication passes the move and the drop on to the widget that accepted this enter event;
    // without it neither would arrive.
    QApplication::sendEvent(surface, &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QDropEvent event(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &event);
}

} // namespace

class TestInput : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so no text or
    // undo history carries over.
    void init()
    {
        field = std::make_unique<LineEdit>();
        field->resize(300, 24);
        field->show();
        field->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(field.get()));
        // Set after the window is active, because gaining focus selects the text. This way the
        // caret stands behind an unselected "x", and typing "ab" gives "xab".
        field->setText(QStringLiteral("x"));
    }

    void arrivingTextFitsTheCodePage_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Path>("path");
        QTest::addColumn<QString>("arriving");
        QTest::addColumn<QByteArray>("expected");

        // Five code points whose byte values Windows-1252 leaves undefined; each is expected back
        // as the byte of the same number.
        const QString undefined =
            QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D);
        // A character the code page lacks becomes one decimal reference: "→" is U+2192, so
        // &#8594;, and a surrogate pair gives one reference, not two. A field turns a break into
        // one space, CR LF counting as one break, while an editor gets CR LF: "a\rb\nc\n" becomes
        // "a b c " or "a\r\nb\r\nc\r\n". Literals are split after \xdf because the "e" would
        // otherwise be read as another hex digit.
        const struct {
            const char* name;
            QString arriving;
            QByteArray inField;
            QByteArray inEditor;
            bool typeable;
        } cases[] = {
            {"outside the code page", QStringLiteral("a→Ł≤Ω"), "a&#8594;&#321;&#8804;&#937;",
             "a&#8594;&#321;&#8804;&#937;", true},
            {"beyond the basic plane", QStringLiteral("😀!"), "&#128512;!", "&#128512;!", true},
            {"umlauts and euro", QStringLiteral("Grüße €"),
             "Gr\xfc\xdf"
             "e \x80",
             "Gr\xfc\xdf"
             "e \x80",
             true},
            {"no-break space", QString(QChar(0xA0)), "\xa0", "\xa0", true},
            // Control characters and breaks, which no key types as text.
            {"undefined bytes", undefined, "\x81\x8d\x8f\x90\x9d", "\x81\x8d\x8f\x90\x9d", false},
            {"NUL", QStringLiteral("abc") + QChar(0) + QStringLiteral("def"), "abcdef", "abcdef",
             false},
            {"CR LF", QStringLiteral("eins\r\nzwei"), "eins zwei", "eins\r\nzwei", false},
            {"lone CR and LF", QStringLiteral("a\rb\nc\n"), "a b c ", "a\r\nb\r\nc\r\n", false},
            {"Unicode's line breaks", QStringLiteral("a\u2028b\u2029c\u0085d"), "a b c d",
             "a\r\nb\r\nc\r\nd", false},
        };
        const struct {
            const char* name;
            Path path;
        } paths[] = {
            {"typed", Path::Typed},
            {"typed with Alt", Path::AltTyped},
            {"typed with Ctrl+Alt", Path::CtrlAltTyped},
            {"Ctrl+V", Path::CtrlV},
            {"Shift+Insert", Path::ShiftInsert},
            {"menu", Path::Menu},
            {"middle click", Path::MiddleClick},
            {"drop", Path::Drop},
            {"input method", Path::InputMethod},
        };
        const struct {
            const char* name;
            Kind kind;
        } kinds[] = {{"field", Kind::Field},
                     {"page editor", Kind::PageEditor},
                     {"composer editor", Kind::ComposerEditor}};
        // The field gets 3 typing routes with 4 typeable texts and 6 other routes with all 9, 66
        // rows. Each editor gets 12 typed rows, 36 by key, click and drop, and 7 by input method,
        // 55. That makes 176 rows.
        for (const auto& k : kinds) {
            // Hides the member of the same name; here it only tells whether the row expects the
            // single-line result.
            const bool field = k.kind == Kind::Field;
            for (const auto& p : paths) {
                // The editors' context menus paste as their keys do.
                if (p.path == Path::Menu && !field)
                    continue;
                for (const auto& c : cases) {
                    const bool typed = p.path == Path::Typed || p.path == Path::AltTyped ||
                                       p.path == Path::CtrlAltTyped;
                    if (!c.typeable && typed)
                        continue;
                    // An input method sends no line breaks into an editor.
                    if (!field && p.path == Path::InputMethod && c.arriving.contains(u'\n'))
                        continue;
                    QTest::addRow("%s, %s: %s", k.name, p.name, c.name)
                        << k.kind << p.path << c.arriving
                        << QByteArray("x") + (field ? c.inField : c.inEditor);
                }
            }
        }
    }

    void arrivingTextFitsTheCodePage()
    {
        QFETCH(Kind, kind);
        QFETCH(Path, path);
        QFETCH(QString, arriving);
        QFETCH(QByteArray, expected);
        Target target = makeTarget(kind);
        QWidget* widget = target.widget.get();
        widget->show();
        widget->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(widget));
        // The field selected its text when its window took the focus.
        if (auto* field = qobject_cast<LineEdit*>(widget))
            field->end(false);

        switch (path) {
        case Path::Typed: type(widget, arriving); break;
        case Path::AltTyped: type(widget, arriving, Qt::AltModifier); break;
        case Path::CtrlAltTyped:
            type(widget, arriving, Qt::ControlModifier | Qt::AltModifier);
            break;
        case Path::CtrlV:
            putOnClipboard(arriving);
            QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
            break;
        case Path::ShiftInsert:
            putOnClipboard(arriving);
            QTest::keyClick(widget, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case Path::Menu:
            putOnClipboard(arriving);
            // The cast holds because the data function creates menu rows for the field alone.
            QVERIFY(pasteThroughTheMenu(static_cast<LineEdit*>(widget)));
            break;
        case Path::MiddleClick:
            // The primary selection is separate from the clipboard, and a platform without one
            // fails here instead of pasting nothing.
            QVERIFY(QGuiApplication::clipboard()->supportsSelection());
            putOnClipboard(arriving, QClipboard::Selection);
            QTest::mouseClick(target.surface, Qt::MiddleButton, {}, endOfText(target.surface));
            break;
        case Path::Drop: drop(target.surface, arriving); break;
        case Path::InputMethod: {
            QInputMethodEvent event;
            event.setCommitString(arriving);
            QApplication::sendEvent(widget, &event);
            break;
        }
        }
        QCOMPARE(target.bytes(), expected);
        // For the typed rows this also requires that a run of separate key presses was merged into
        // one undo step.
        target.undo();
        QCOMPARE(target.bytes(), QByteArray("x"));
    }

    // A paste is its own undo step, apart from the typing around it.
    void pasteBetweenTypingIsOneUndoStep()
    {
        QTest::keyClicks(field.get(), "ab");
        putOnClipboard(QStringLiteral("→"));
        QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClicks(field.get(), "cd");
        QCOMPARE(field->text(), QStringLiteral("xab&#8594;cd"));
        field->undo();
        QCOMPARE(field->text(), QStringLiteral("xab&#8594;"));
        // The "ab" must survive this undo; had the paste merged with the typing before it, only
        // "x" would be left.
        field->undo();
        QCOMPARE(field->text(), QStringLiteral("xab"));
    }

    // Removing the selected "x" and inserting the reference have to form one undo step, or a
    // single undo would leave the field empty.
    void aPasteReplacesTheSelection()
    {
        field->selectAll();
        putOnClipboard(QStringLiteral("Ω"));
        QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("&#937;"));
        field->undo();
        QCOMPARE(field->text(), QStringLiteral("x"));
    }

    void aHundredThousandCharactersArriveWhole()
    {
        // The "≤" comes last so that a lost or unconverted tail shows. The field ends up with 1 +
        // 100,000 + 7 = 100,008 characters, and as many bytes, since "ä" is the single byte 0xE4.
        const QString text = QString(100000, u'ä') + QStringLiteral("≤");
        putOnClipboard(text);
        QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(),
                 QStringLiteral("x") + QString(100000, u'ä') + QStringLiteral("&#8804;"));
        QCOMPARE(field->bytes(), "x" + std::string(100000, '\xe4') + "&#8804;");
    }

private:
    std::unique_ptr<LineEdit> field;
};

// Creates the QApplication before the test object, so the field still held at the end is destroyed
// while the application exists.
QTEST_MAIN(TestInput)
#include "tst_input.moc"
