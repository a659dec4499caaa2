// SPDX-License-Identifier: GPL-3.0-or-later
// A field that took a very long line from the real clipboard holds it exactly and comes to rest:
// Qt lays out a line in full on every repaint, so a blinking cursor would keep a long line
// busy for as long as the window is open.
#include "LineEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QStyleHints>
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
};

QTEST_MAIN(TestLargePaste)
#include "tst_largepaste.moc"
