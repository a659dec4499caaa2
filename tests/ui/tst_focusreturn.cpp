// SPDX-License-Identifier: GPL-3.0-or-later
// When a dialog, the error box or a file dialog closes, the window that was active before it is
// the active one again, and holds the X server's keyboard focus. Registered twice: on a bare X
// server, and with the window manager PAGORO_TEST_WINDOW_MANAGER names started on it.
#include "Application.h"
#include "Clipboard.h"
#include "LineEdit.h"
#include "Memo.h"
#include "Shell.h"
#include "Unit1.h"
#include "Unit10.h"
#include "Unit2.h"
#include "Unit9.h"
#include "WindowTest.h"

#include <QGuiApplication>
#include <QLabel>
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

// A window of another program: a bare X window, mapped, that can take the keyboard focus.
class ForeignWindow {
public:
    ForeignWindow() : id_(xcb_generate_id(Display()))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Display())).data;
        xcb_create_window(Display(), XCB_COPY_FROM_PARENT, id_, screen->root, 600, 500, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(Display(), id_);
        xcb_flush(Display());
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;
    ~ForeignWindow()
    {
        xcb_destroy_window(Display(), id_);
        xcb_flush(Display());
    }

    // As a click on it would; a window manager may map it only a little later.
    bool takeFocus() const
    {
        xcb_generic_error_t* error = xcb_request_check(
            Display(), xcb_set_input_focus_checked(Display(), XCB_INPUT_FOCUS_POINTER_ROOT, id_,
                                                   XCB_CURRENT_TIME));
        std::free(error);
        return FocusWindow() == id_;
    }

private:
    xcb_window_t id_;
};

// A click of the button through the X server, as a hand's, at a point of the widget.
[[nodiscard]] bool click(QWidget* widget, QPoint at, int button = 1)
{
    const QPoint global = widget->mapToGlobal(at);
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                              QString::number(global.x()), QString::number(global.y())}) == 0 &&
           QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("click"), QString::number(button)}) == 0;
}

// Real keys for whatever has the keyboard focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
}

void type(const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1());
}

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

    // The title field holds "Mein Titel", typed over the text it had, and the focus; then the
    // step, and " 2026" typed. Where the focus arrives at the field from elsewhere, the field's
    // text is selected and " 2026" replaces it; where the field kept the focus, " 2026" is added.
    void aFieldSelectsAllOnlyWhereTheFocusArrives_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("title");
        const QString replaced = QStringLiteral(" 2026"), added = QStringLiteral("Mein Titel 2026");
        QTest::newRow("the dialog shown again") << Step([](ModalAnswers&) {
            HideDialog(Form2);
            showActive(Form2);
        }) << replaced;
        QTest::newRow("Tab from the button") << Step([](ModalAnswers&) {
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form2->Button1));
            press(Qt::Key_Tab);
        }) << replaced;
        QTest::newRow("Shift+Tab from the button") << Step([](ModalAnswers&) {
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form2->Button1));
            press(Qt::Key_Backtab, Qt::ShiftModifier);
        }) << replaced;
        QTest::newRow("a label's shortcut from the button") << Step([](ModalAnswers&) {
            QLabel label(QStringLiteral("&Titel"), Form2);
            label.setBuddy(Form2->Edit1);
            label.show();
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form2->Button1));
            press(Qt::Key_T, Qt::AltModifier);
        }) << replaced;
        QTest::newRow("the refusal of a paste closed with Return")
            << Step([](ModalAnswers& answers) {
                   putOnClipboard(QString(LineEdit::kCapacity + 1, u'x'));
                   answers.expect([](QWidget* box) {
                       QVERIFY(QTest::qWaitForWindowActive(box));
                       press(Qt::Key_Return);
                   });
                   press(Qt::Key_V, Qt::ControlModifier);
                   QVERIFY(answers.allAnswered());
               })
            << added;
        QTest::newRow("another program's window left") << Step([](ModalAnswers&) {
            const ForeignWindow other;
            QTRY_VERIFY(other.takeFocus());
            QTRY_VERIFY(!Form2->isActiveWindow());
            QVERIFY(click(Form2, QPoint(4, 4))); // on no control
            QTRY_VERIFY(Form2->isActiveWindow());
        }) << added;
        QTest::newRow("the main window left") << Step([](ModalAnswers&) {
            QVERIFY(activate(Form1));
            QVERIFY(activate(Form2));
        }) << added;
        QTest::newRow("the context menu closed") << Step([](ModalAnswers&) {
            QVERIFY(click(Form2->Edit1, Form2->Edit1->rect().center(), 3));
            QTRY_VERIFY(QApplication::activePopupWidget());
            press(Qt::Key_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }) << added;
    }

    void aFieldSelectsAllOnlyWhereTheFocusArrives()
    {
        QFETCH(Step, step);
        QFETCH(QString, title);
        Form2->Edit1->setFocus(); // the dialog's focus as a row before may have left it
        showActive(Form2);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form2->Edit1));
        QVERIFY(Form2->Edit1->hasSelectedText());
        QCOMPARE(Form2->Edit1->selectedText(), Form2->Edit1->text());
        type(QStringLiteral("Mein Titel"));
        QCOMPARE(Form2->Edit1->text(), QStringLiteral("Mein Titel"));
        ModalAnswers answers;

        step(answers);
        if (QTest::currentTestFailed())
            return;

        QTRY_COMPARE(FocusWindow(), Form2->winId());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form2));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form2->Edit1));
        type(QStringLiteral(" 2026"));
        QCOMPARE(Form2->Edit1->text(), title);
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
