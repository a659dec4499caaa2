// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for tests that drive the real windows under an X server.
//
// One fixture style for every window test: the program's twelve windows are created once per test
// program, as the program does at start, and each test function begins from the state a user gets
// after "Neu" with every dialog hidden (backToTheMainWindow). Fresh windows per test would cost a
// second of start-up each and would not find state a dialog keeps between two showings, which
// users rely on; every test that changes more than that state puts it back itself. The one
// exception is tst_tabledialogs, whose subject is what a dialog shows when first opened: it starts
// the windows afresh for every test.
//
// Helpers that check something return false after recording the failure, so that the caller
// stops: QVERIFY(activate(window)).

#include "Application.h"
#include "CodePage.h"
#include "Memo.h"
#include "PlainMemo.h"
#include "PushButton.h"
#include "Shell.h"
#include "Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <functional>

// Makes a window the active one, as a click on it would; there is no window manager to do it.
[[nodiscard]] inline bool activate(QWidget* window)
{
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Sets the application up once, creates the program's twelve windows as it does at start and
// activates the main window.
[[nodiscard]] inline bool startWindows()
{
    static const bool setUp = (pagoro::SetUpApplication(*qApp), true);
    Q_UNUSED(setUp);
    CreateForms();
    ShowDialog(Form1);
    return QTest::qWaitForWindowActive(Form1);
}

// Hides every dialog and makes the main window active with an empty document that the editor
// takes whole.
[[nodiscard]] inline bool backToTheMainWindow()
{
    Form1->HPQT->setCapacity(pagoro::Memo::kDefaultCapacity);
    Form1->Button1->click();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != Form1)
            w->hide();
    return activate(Form1);
}

// Types with real keys at the end of the page editor; each byte is a character of the code page,
// and "\n" is Enter.
inline void typeIntoPage(const QByteArray& typed)
{
    Form1->HPQT->setFocus();
    Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    for (char c : typed) {
        if (c == '\n')
            QTest::keyClick(Form1->HPQT, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, Form1->HPQT, Qt::Key_unknown,
                                QString(pagoro::codepage::toChar(uchar(c))), Qt::NoModifier);
    }
}

// Answers the modal windows (file dialogs, error boxes) that come up while a click runs, one
// answer per window, in order. The answer runs inside the modal window's own event loop.
class ModalAnswers : public QObject {
public:
    using Answer = std::function<void(QWidget*)>;

    ModalAnswers()
    {
        connect(&poll_, &QTimer::timeout, this, &ModalAnswers::answerNext);
        poll_.start(10);
    }

    void expect(Answer answer) { answers_.push_back(std::move(answer)); }
    bool allAnswered() const { return answers_.empty(); }

private:
    void answerNext()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || answers_.empty() || modal->property("answered").toBool())
            return;
        modal->setProperty("answered", true);
        modal->installEventFilter(this);
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        answer(modal);
    }

    // A dialog that closes may come up again later and then wants a new answer.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            watched->setProperty("answered", false);
        return false;
    }

    QTimer poll_;
    std::deque<Answer> answers_;
};

// What an error box showed.
struct ModalBox {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    qsizetype buttons = 0;
};

// An answer that reads the error box and presses its OK button.
inline ModalAnswers::Answer readAndDismiss(ModalBox& seen)
{
    return [&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        seen = {box->text(), box->windowTitle(), box->icon(), box->buttons().size()};
        QTest::mouseClick(box->buttons().constFirst(), Qt::LeftButton);
    };
}

// An answer that types the full path into a file dialog's name field and confirms it.
inline ModalAnswers::Answer fileDialogAnswer(const QString& path)
{
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    };
}

// Clicks the button and returns what the error box that came up showed.
inline ModalBox clickAndCatchModal(QAbstractButton* button, ModalAnswers& answers)
{
    ModalBox seen;
    answers.expect(readAndDismiss(seen));
    button->click();
    return seen;
}
