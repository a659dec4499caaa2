// SPDX-License-Identifier: GPL-3.0-or-later
// A field that took a very long line from the real clipboard holds it exactly and comes to rest:
// Qt lays out a line in full on every repaint, so a blinking cursor would keep a long line
// busy for as long as the window is open. A line longer than a field holds is refused whole, and
// the user is told.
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
        field.resize(300, 24);
        field.show();
        field.activateWindow();
        field.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&field));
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
