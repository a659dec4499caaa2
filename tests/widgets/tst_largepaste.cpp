// SPDX-License-Identifier: GPL-3.0-or-later
// A field that took a very long line from the real clipboard holds it exactly and comes to rest:
// Qt lays out a line in full on every repaint, so a blinking cursor would keep a long line
// busy for as long as the window is open. A line as long as a field holds is kept at little more
// than its own size and undone and redone whole. A line longer than a field holds is refused whole,
// and the user is told.
#include "Clipboard.h"
#include "LineEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QStyleHints>
#include <QTimer>
#include <QtTest>

#include <malloc.h>

using namespace pagoro;

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Reads the text of each error box that comes up and closes it with its button.
class BoxReader : public QObject {
public:
    QStringList texts;

    BoxReader()
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->property("read").toBool())
                return;
            box->setProperty("read", true);
            texts << box->text();
            box->buttons().constFirst()->click();
        });
        poll_.start(10);
    }

private:
    QTimer poll_;
};

enum class Path { CtrlV, ShiftInsert, MiddleClick, Drop };

// Bytes the program has taken from the heap and not given back.
qint64 heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// A line as long as a field holds, of six-letter words, with an umlaut in its middle.
QString fullLine()
{
    QString text(LineEdit::kCapacity, u'a');
    for (qsizetype i = 0; i < text.size(); i += 7)
        text[i] = u' ';
    text[text.size() / 2] = u'ü';
    return text;
}

// A field of its own window, shown and active, with the keyboard focus.
bool showActive(LineEdit& field)
{
    field.resize(300, 24);
    field.show();
    field.activateWindow();
    field.setFocus();
    return QTest::qWaitForWindowActive(&field);
}

} // namespace

class TestLargePaste : public QObject {
    Q_OBJECT

private slots:
    void aLongPasteComesToRest_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("blinks");
        QTest::newRow("a line of a megabyte") << 1'000'000 << false;
        QTest::newRow("a short line") << 40 << true;
    }

    void aLongPasteComesToRest()
    {
        QFETCH(int, length);
        QFETCH(bool, blinks);
        QString text(length, u'a');
        for (int i = 0; i < text.size(); i += 7)
            text[i] = u' ';
        text[text.size() / 2] = u'ü';
        QGuiApplication::clipboard()->setText(text);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), text);

        LineEdit field;
        QVERIFY(showActive(field));
        PaintCounter counter;
        field.installEventFilter(&counter);

        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field.text(), text);
        QCOMPARE(field.bytes().size(), std::size_t(length));
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 20000);

        // A blinking cursor repaints twice per flash period; three periods without a paint is rest.
        const int period = QGuiApplication::styleHints()->cursorFlashTime();
        QVERIFY(period > 0);
        const int before = counter.paints;
        if (blinks) {
            QTRY_VERIFY_WITH_TIMEOUT(counter.paints > before, 3 * period);
        } else {
            QTest::qWait(3 * period);
            QCOMPARE(counter.paints, before);
        }
        QCOMPARE(field.text(), text);
    }

    // What the field holds once a paste of a full line has settled, against the pasted text's size
    // in UTF-8 (1,000,001 bytes, the umlaut taking two). Qt's own line edit holds about seventy
    // times as much: a layout of the whole line and an undo entry for every character.
    void aFullLinePasteIsHeldAtLittleMoreThanItsSize_data()
    {
        QTest::addColumn<QKeyCombination>("redo");
        QTest::newRow("redone by Ctrl+Shift+Z")
            << (Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z);
        QTest::newRow("redone by Ctrl+Y") << (Qt::ControlModifier | Qt::Key_Y);
    }

    void aFullLinePasteIsHeldAtLittleMoreThanItsSize()
    {
        QFETCH(QKeyCombination, redo);
        const QString text = fullLine();
        const double size = double(text.toUtf8().size());
        putOnClipboard(text);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), text);

        LineEdit field;
        QVERIFY(showActive(field));
        QApplication::processEvents();
        const qint64 before = heapInUse();
        const auto held = [&] { return double(heapInUse() - before) / size; };

        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(held() < 3.0, qPrintable(QString::number(held())), 20000);
        QCOMPARE(field.text(), text);

        // One undo takes the whole paste back, one redo brings it back whole.
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field.text(), QString());
        QTest::keyClick(&field, redo.key(), redo.keyboardModifiers());
        QCOMPARE(field.text(), text);
        QTRY_VERIFY2_WITH_TIMEOUT(held() < 3.0, qPrintable(QString::number(held())), 20000);

        // The end of the line is reached and shown: the cursor stands inside the field. The
        // field is full, so the last character makes room for the one typed.
        QTest::keyClick(&field, Qt::Key_Home);
        QTest::keyClick(&field, Qt::Key_End);
        QTest::keyClick(&field, Qt::Key_Backspace);
        QTest::keyClick(&field, Qt::Key_X);
        QCOMPARE(field.text(), text.chopped(1) + u'x');
        QCOMPARE(field.cursorPosition(), text.size());
        const QRect cursor = field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY2(field.rect().contains(cursor.center()),
                 qPrintable(QStringLiteral("cursor at x=%1").arg(cursor.center().x())));
    }

    // A field's text goes into the page byte for byte: what does not fit is not cut short but
    // refused whole, with the clipboard and the field as they were.
    void aLineLongerThanAFieldHoldsIsRefusedWhole_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<QString>("pasted");
        // The field holds "vorher" (six characters) already.
        const qsizetype room = LineEdit::kCapacity - 6;
        const QString oneTooMany(room + 1, u'a');
        QTest::newRow("Ctrl+V") << Path::CtrlV << oneTooMany;
        QTest::newRow("Shift+Insert") << Path::ShiftInsert << oneTooMany;
        QTest::newRow("middle click") << Path::MiddleClick << oneTooMany;
        QTest::newRow("drop") << Path::Drop << oneTooMany;
        // An arrow fits only as its seven-character reference.
        QTest::newRow("made longer by a reference")
            << Path::CtrlV << QString(room - 6, u'a') + QChar(0x2192);
    }

    void aLineLongerThanAFieldHoldsIsRefusedWhole()
    {
        QFETCH(Path, path);
        QFETCH(QString, pasted);
        const QClipboard::Mode mode =
            path == Path::MiddleClick ? QClipboard::Selection : QClipboard::Clipboard;
        putOnClipboard(pasted, mode);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(mode).size(), pasted.size());

        LineEdit field(QStringLiteral("vorher"));
        field.resize(300, 24);
        field.show();
        field.activateWindow();
        field.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&field));
        field.end(false);

        BoxReader boxes;
        switch (path) {
        case Path::CtrlV: QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier); break;
        case Path::ShiftInsert: QTest::keyClick(&field, Qt::Key_Insert, Qt::ShiftModifier); break;
        case Path::MiddleClick: QTest::mouseClick(&field, Qt::MiddleButton); break;
        case Path::Drop: {
            QMimeData data;
            data.setText(pasted);
            const QPoint at(field.width() - 4, field.height() / 2);
            const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
            QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&field, &enter);
            QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&field, &move);
            QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&field, &drop);
            break;
        }
        }
        QTRY_COMPARE_WITH_TIMEOUT(
            boxes.texts,
            QStringList{QStringLiteral("Text zu lang für ein Eingabefeld: höchstens "
                                       "1.000.000 Zeichen.")},
            20000);
        QCOMPARE(field.text(), QStringLiteral("vorher"));
        QCOMPARE(QGuiApplication::clipboard()->text(mode).size(), pasted.size());
    }
};

QTEST_MAIN(TestLargePaste)
#include "tst_largepaste.moc"
