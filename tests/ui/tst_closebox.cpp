// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog's close box always closes it, whenever it is pressed: the moment the dialog has been
// asked onto the screen, once it shows, once it is active, or a little later. The close request
// comes from a client of its own through the X server, as a window manager sends it.
#include "Application.h"
#include "Shell.h"
#include "Unit1.h"
#include "Unit10.h"
#include "Unit2.h"
#include "Unit9.h"
#include "WindowTest.h"
#include "X11Windows.h"

#include <QScrollArea>
#include <QtTest>

using namespace pagoro;

namespace {

constexpr int kRounds = 1000;

enum class Stage { Asked, Exposed, Active, Later };
constexpr int kStages = 4;

// Waits until the dialog has reached the stage; false if it never does.
bool reach(Form* dialog, Stage stage, int round)
{
    switch (stage) {
    case Stage::Asked: return true;
    case Stage::Exposed: return QTest::qWaitForWindowExposed(dialog);
    case Stage::Active: return QTest::qWaitForWindowActive(dialog);
    case Stage::Later: QTest::qWait(1 + round % 20); return true;
    }
    return false;
}

} // namespace

class TestCloseBox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startWindows()); }

    void cleanupTestCase() { DestroyForms(); }

    // Rounds go through three dialogs, each opened with its button in the main window, and
    // through the stages at which the close box is pressed.
    void noCloseRequestIsLost()
    {
        const struct {
            Form* dialog;
            QAbstractButton* opener;
        } dialogs[] = {
            {Form2, Form1->Button5}, {Form10, Form1->Button15}, {Form9, Form1->Button13}};
        X11Windows windowManager;
        QStringList lost;
        for (int round = 0; round < kRounds; ++round) {
            const auto& [dialog, opener] = dialogs[round % 3];
            const auto stage = Stage(round / 3 % kStages);
            Form1->ScrollBox1->ensureWidgetVisible(opener, 0, 0);
            QTest::mouseClick(opener, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QVERIFY2(reach(dialog, stage, round), qPrintable(dialog->windowTitle()));
            windowManager.pressCloseBox(std::uint32_t(dialog->winId()));
            if (!QTest::qWaitFor([dialog] { return dialog->isHidden(); }, 3000)) {
                lost << QStringLiteral("%1 in round %2 at stage %3")
                            .arg(dialog->windowTitle())
                            .arg(round)
                            .arg(int(stage));
                HideDialog(dialog);
            }
        }
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 lost: %3")
                                                .arg(lost.size())
                                                .arg(kRounds)
                                                .arg(lost.join(QStringLiteral(", ")))));
    }
};

QTEST_MAIN(TestCloseBox)
#include "tst_closebox.moc"
