// SPDX-License-Identifier: GPL-3.0-or-later
// Every option button takes a click anywhere in its designed area, also beside a short caption.
// The clicks come from xdotool through the X server, as a hand's would.
#include "Application.h"
#include "Shell.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit7.h"
#include "WindowTest.h"

#include <QProcess>
#include <QRadioButton>
#include <QtTest>

using namespace pagoro;

namespace {

using OptionOf = QRadioButton* (*)();

// Holds functions and not pointers, so the window and its buttons are looked up when a row runs.
// Lambdas without captures convert to these plain function types.
struct Option {
    Form* (*window)();
    OptionOf option;
    OptionOf other; // another option of the same group
    // In the coordinates of the window, not of the screen or of a group around the button.
    QRect designed;
};

// Blocks until the program ends. A program that cannot be started or crashes gives a negative
// code, so that counts as failure too.
[[nodiscard]] bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

// Lets QTest store an Option in a table column. It has to stand outside the unnamed namespace and
// before the first use of the type there.
Q_DECLARE_METATYPE(Option)

class TestClickAreas : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startWindows()); }

    void cleanupTestCase() { DestroyForms(); }

    void init() { QVERIFY(backToTheMainWindow()); }

    void aClickAnywhereInTheDesignedAreaSelects_data()
    {
        QTest::addColumn<Option>("option");
        // Counted from 0, so a button 113 wide covers 0 to 112 and the value 111 lies one pixel
        // inside its right edge. For the one 89 wide the same place is 87.
        QTest::addColumn<int>("x"); // in the designed area, from its left edge
        auto form3 = [] { return static_cast<Form*>(Form3); };
        auto form4 = [] { return static_cast<Form*>(Form4); };
        auto form7 = [] { return static_cast<Form*>(Form7); };
        // Each entry names a partner in its group, which the test needs to have the target
        // switched off before the click.
        const Option normal{
            form3, [] { return Form3->normal; }, [] { return Form3->gross; }, {0, 8, 89, 17}};
        const Option gross{
            form3, [] { return Form3->gross; }, [] { return Form3->normal; }, {0, 24, 113, 17}};
        const Option klein{
            form3, [] { return Form3->klein; }, [] { return Form3->normal; }, {0, 40, 113, 17}};
        const Option bold{form4,
                          [] { return Form4->bold; },
                          [] { return Form4->RadioButton1; },
                          {0, 104, 113, 17}};
        const Option italic{form4,
                            [] { return Form4->RadioButton1; },
                            [] { return Form4->bold; },
                            {0, 120, 113, 17}};
        const Option text{
            form7, [] { return Form7->normal; }, [] { return Form7->bild; }, {8, 96, 113, 17}};
        const Option picture{
            form7, [] { return Form7->bild; }, [] { return Form7->normal; }, {8, 112, 113, 17}};
        QTest::newRow("Normaler Text, on the circle") << normal << 6;
        QTest::newRow("Normaler Text, right end") << normal << 87;
        QTest::newRow("Überschrift groß, right end") << gross << 111;
        QTest::newRow("Überschrift klein, right end") << klein << 111;
        // These places lie to the right of the text but within the button, where a style that
        // reacts only to mark and caption would ignore the click.
        QTest::newRow("Fett, beside the caption") << bold << 70;
        QTest::newRow("Fett, right end") << bold << 111;
        QTest::newRow("Kursiv, right end") << italic << 111;
        QTest::newRow("Link Text, beside the caption") << text << 60;
        QTest::newRow("Link Text, right end") << text << 111;
        QTest::newRow("Link Bild, right end") << picture << 111;
    }

    void aClickAnywhereInTheDesignedAreaSelects()
    {
        QFETCH(Option, option);
        QFETCH(int, x);
        Form* window = option.window();
        QRadioButton* target = option.option();
        QRadioButton* other = option.other();
        // Puts the partner back on however the test ends, so the next row does not find its option
        // already chosen.
        const auto restore = qScopeGuard([&] { other->setChecked(true); });
        // In a group of options this switches the target off. Otherwise a click that misses could
        // pass because the target was on from the start.
        other->setChecked(true);
        ShowDialog(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The click is aimed by the designed rectangle, so the button must really be there, or a
        // miss would say nothing about its click area.
        QCOMPARE(target->pos(), option.designed.topLeft());

        // Half of 17 is 8, so "Normaler Text, right end" clicks at (0 + 87, 8 + 8) = (87, 16) in
        // the window, which is then turned into screen coordinates for xdotool.
        const QPoint click = window->mapToGlobal(option.designed.topLeft() +
                                                 QPoint(x, option.designed.height() / 2));
        // With --sync the call returns only after the pointer has moved, so the click that follows
        // cannot land at the old place.
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                         QString::number(click.x()), QString::number(click.y())}));
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        // The click reaches the program through the X server after xdotool has ended, so the state
        // has to be polled while events are handled.
        QTRY_VERIFY_WITH_TIMEOUT(target->isChecked(), 5000);
        QVERIFY(!other->isChecked());
    }
};

QTEST_MAIN(TestClickAreas)
#include "tst_clickareas.moc"
