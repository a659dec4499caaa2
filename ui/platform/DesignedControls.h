// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

} // namespace pagoro
