// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRadioButton>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace pagoro {

// Puts a new control at its designed place in its window.
template <class Control> Control* Placed(Control* control, QRect designed)
{
    control->setGeometry(designed);
    return control;
}

// A label at its designed place, made at least as wide as its text so that no German caption is
// cut.
QLabel* NewLabel(QWidget* window, const QString& caption, QRect designed);

// An option button that takes a click anywhere in its area, not only on its circle and caption:
// users click beside a short caption too.
class OptionButton : public QRadioButton {
    Q_OBJECT

public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override;
};

// An option button at its designed place, made at least as wide as its caption. Options with the
// same parent form one group.
OptionButton* NewOption(QWidget* window, const QString& caption, QRect designed);

} // namespace pagoro
