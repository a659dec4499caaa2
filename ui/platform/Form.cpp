// SPDX-License-Identifier: GPL-3.0-or-later
#include "Form.h"

#include "Keys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <algorithm>

namespace pagoro {

namespace {

// Room left between the widest caption and the window's right edge.
constexpr int kCaptionMargin = 8;

// The program's windows, the one active last first.
QList<QPointer<Form>>& ActivationOrder()
{
    static QList<QPointer<Form>> order;
    return order;
}

} // namespace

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
    // The main window's hints show also while a dialog is the active window.
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

void Form::setVisible(bool visible)
{
    if (visible && !widened_)
        widenToShowCaptions();
    const bool wasActive = !visible && isActiveWindow();
    QWidget::setVisible(visible);
    if (wasActive)
        ActivateLastActiveWindow();
}

// Captions are laid out for a narrower font than this system's; where one would reach beyond the
// window's right edge, the dialog grows instead of cutting it.
void Form::widenToShowCaptions()
{
    widened_ = true;
    if (kind_ != Kind::Dialog)
        return;
    int right = 0;
    for (const QWidget* control : findChildren<QWidget*>())
        if (qobject_cast<const QLabel*>(control) || qobject_cast<const QAbstractButton*>(control))
            right = std::max(right, control->mapTo(this, QPoint(control->width(), 0)).x());
    if (right + kCaptionMargin > width())
        setFixedWidth(right + kCaptionMargin);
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
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ActivationOrder().removeAll(this);
        ActivationOrder().prepend(this);
    }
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

void ActivateLastActiveWindow()
{
    QList<QPointer<Form>>& order = ActivationOrder();
    order.removeAll(nullptr);
    for (Form* form : std::as_const(order))
        if (form->isVisible() && form->isEnabled() && !form->isMinimized()) {
            form->raise();
            form->activateWindow();
            return;
        }
}

} // namespace pagoro
