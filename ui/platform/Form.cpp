// SPDX-License-Identifier: GPL-3.0-or-later
#include "Form.h"

#include "Keys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWindow>

namespace pagoro {

Form::Form(Kind kind, const QString& caption, QSize clientSize, QPoint position)
    : QWidget(nullptr), kind_(kind)
{
    setWindowTitle(caption);
    if (kind == Kind::Dialog) {
        setFixedSize(clientSize);
        setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint);
    } else {
        resize(clientSize);
    }
    move(position);
}

void Form::setDefaultButton(QPushButton* button)
{
    defaultButton_ = button;
    button->setDefault(true);
}

void Form::closeEvent(QCloseEvent* event)
{
    if (kind_ == Kind::Main) {
        // The main window stays on screen until the event loop has ended.
        event->ignore();
        QCoreApplication::exit(0);
        return;
    }
    event->accept();
}

void Form::keyPressEvent(QKeyEvent* event)
{
    if (IsPlainEnter(*event) && defaultButton_ && defaultButton_->isEnabled()) {
        defaultButton_->click();
        return;
    }
    if (event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

void Form::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (kind_ == Kind::Main && event->type() == QEvent::WindowStateChange)
        hideDialogsWhileMinimised(isMinimized());
}

// Minimising the main window takes the whole program off the screen; restoring it brings back
// the dialogs that were open.
void Form::hideDialogsWhileMinimised(bool minimised)
{
    if (minimised) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<Form*>(w);
            if (form && form != this && form->isVisible()) {
                hiddenWhileMinimised_.append(form);
                form->hide();
            }
        }
    } else {
        for (QWidget* w : std::as_const(hiddenWhileMinimised_))
            w->show();
        hiddenWhileMinimised_.clear();
    }
}

void ShowDialog(Form* form)
{
    if (form->isHidden())
        form->show();
    form->raise();
    form->activateWindow();
}

void HideDialog(Form* form) { form->close(); }

} // namespace pagoro
