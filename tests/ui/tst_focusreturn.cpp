// SPDX-License-Identifier: GPL-3.0-or-later
// When a dialog, the error box or a file dialog closes, the window that was active before it is
// the active one again, and holds the X server's keyboard focus. Registered twice: on a bare X
// server, and with the window manager PAGORO_TEST_WINDOW_MANAGER names started on it.
#include "Application.h"
#include "Memo.h"
#include "Shell.h"
#include "Unit1.h"
#include "Unit10.h"
#include "Unit9.h"
#include "WindowTest.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

using namespace pagoro;

namespace {

xcb_connection_t* Display()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The window that has the X server's keyboard focus.
WId FocusWindow()
{
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(Display(), xcb_get_input_focus(Display()), nullptr);
    const WId focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

// Whether a window manager has announced itself on the root window.
bool WindowManagerRuns()
{
    xcb_connection_t* c = Display();
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr);
    if (!atom)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool runs = property && xcb_get_property_value_length(property) > 0;
    std::free(property);
    std::free(atom);
    return runs;
}

void cancel(QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }

} // namespace

using Step = std::function<void(ModalAnswers&)>;
Q_DECLARE_METATYPE(Step)

class TestFocusReturn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString manager = qEnvironmentVariable("PAGORO_TEST_WINDOW_MANAGER");
        if (!manager.isEmpty()) {
            windowManager_.start(manager, {});
            QVERIFY2(windowManager_.waitForStarted(), qPrintable(manager));
        }
        if (manager.isEmpty()) {
            QVERIFY(startWindows());
            return;
        }
        SetUpApplication(*qApp);
        QTRY_VERIFY_WITH_TIMEOUT(WindowManagerRuns(), 10000);
        // A window manager still taking over the screen may pass over the first request.
        CreateForms();
        ShowDialog(Form1);
        QTRY_VERIFY_WITH_TIMEOUT((Form1->activateWindow(), Form1->isActiveWindow()), 10000);
    }

    void cleanupTestCase()
    {
        DestroyForms();
        if (windowManager_.state() != QProcess::NotRunning) {
            windowManager_.terminate();
            windowManager_.waitForFinished();
        }
    }

    void init()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(backToTheMainWindow());
    }

    void thePreviouslyActiveWindowIsActiveAgain_data()
    {
        QTest::addColumn<Step>("open");  // run with the main window active
        QTest::addColumn<Step>("close"); // closes what the step before opened
        QTest::addColumn<QWidget*>("active");
        const Step table = [](ModalAnswers&) { showActive(Form9); };
        const Step bufferFull = [](ModalAnswers&) { Form1->HPQT->setCapacity(0); };
        QTest::newRow("dialog's O.K") << table << Step([](ModalAnswers&) {
            QTest::mouseClick(Form9->Button1, Qt::LeftButton);
        }) << static_cast<QWidget*>(Form1);
        QTest::newRow("dialog's close box")
            << table << Step([](ModalAnswers&) { Form9->close(); }) << static_cast<QWidget*>(Form1);
        QTest::newRow("second dialog's O.K, back to the first") << Step([](ModalAnswers&) {
            showActive(Form9);
            showActive(Form10);
        }) << Step([](ModalAnswers&) { QTest::mouseClick(Form10->Button1, Qt::LeftButton); })
                                                                << static_cast<QWidget*>(Form9);
        QTest::newRow("error box over the main window")
            << bufferFull << Step([](ModalAnswers& answers) {
                   ModalBox box;
                   answers.expect(readAndDismiss(box));
                   QTest::mouseClick(Form1->Button14, Qt::LeftButton);
                   QVERIFY(answers.allAnswered());
               })
            << static_cast<QWidget*>(Form1);
        QTest::newRow("error box over a dialog") << Step([](ModalAnswers&) {
            Form1->HPQT->setCapacity(0);
            showActive(Form9);
        }) << Step([](ModalAnswers& answers) {
            ModalBox box;
            answers.expect(readAndDismiss(box));
            QTest::mouseClick(Form9->Button1, Qt::LeftButton);
            QVERIFY(answers.allAnswered());
        }) << static_cast<QWidget*>(Form9);
        QTest::newRow("file dialog cancelled")
            << Step([](ModalAnswers&) {}) << Step([](ModalAnswers& answers) {
                   answers.expect(cancel);
                   QTest::mouseClick(Form1->Button2, Qt::LeftButton);
                   QVERIFY(answers.allAnswered());
               })
            << static_cast<QWidget*>(Form1);
        // A closed file dialog lets its window go: the second showing makes and closes a new one.
        const Step cancelOpen = [](ModalAnswers& answers) {
            answers.expect(cancel);
            QTest::mouseClick(Form1->Button2, Qt::LeftButton);
            QVERIFY(answers.allAnswered());
        };
        QTest::newRow("file dialog shown again")
            << cancelOpen << cancelOpen << static_cast<QWidget*>(Form1);
        QTest::newRow("file dialog confirmed")
            << Step([](ModalAnswers&) {}) << Step([this](ModalAnswers& answers) {
                   answers.expect(fileDialogAnswer(dir_.filePath(QStringLiteral("seite"))));
                   QTest::mouseClick(Form1->Button3, Qt::LeftButton);
                   QVERIFY(answers.allAnswered());
               })
            << static_cast<QWidget*>(Form1);
    }

    void thePreviouslyActiveWindowIsActiveAgain()
    {
        QFETCH(Step, open);
        QFETCH(Step, close);
        QFETCH(QWidget*, active);
        ModalAnswers answers;
        open(answers);
        close(answers);
        QTRY_COMPARE(FocusWindow(), active->winId());
        QTRY_COMPARE(QApplication::activeWindow(), active);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->window(), active);
    }

private:
    static void showActive(Form* form)
    {
        ShowDialog(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
    }

    QProcess windowManager_;
    QTemporaryDir dir_;
};

QTEST_MAIN(TestFocusReturn)
#include "tst_focusreturn.moc"
