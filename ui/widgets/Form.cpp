// SPDX-License-Identifier: GPL-3.0-or-later
#include "Form.h"

#include "Keys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>

#include <algorithm>

namespace pagoro {

namespace {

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

// Captions are laid out for a narrower font than this system's. A label or option whose caption
// would reach beyond the window's right edge widens the dialog by just what it needs; otherwise
// the dialog keeps its designed size.
void Form::widenToShowCaptions()
{
    widened_ = true;
    if (kind_ != Kind::Dialog)
        return;
    int right = width();
    for (const QWidget* control : findChildren<QWidget*>()) {
        QString caption;
        int start = 0; // where the caption begins in the control
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            caption = label->text();
            start = label->contentsRect().left();
        } else if (const auto* option = qobject_cast<const QRadioButton*>(control)) {
            caption = option->text();
            QStyleOptionButton style;
            style.initFrom(option);
            style.text = caption;
            start = option->style()
                        ->subElementRect(QStyle::SE_RadioButtonContents, &style, option)
                        .left();
        }
        if (caption.isEmpty())
            continue;
        const int end = control->mapTo(this, QPoint(start, 0)).x() +
                        control->fontMetrics().horizontalAdvance(caption);
        right = std::max(right, end);
    }
    if (right > width())
        setFixedWidth(right);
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
