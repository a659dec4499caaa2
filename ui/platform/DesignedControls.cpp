// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesignedControls.h"

#include <QLabel>

#include <algorithm>

namespace pagoro {

// Makes a label that keeps its designed top left corner and grows right and down as needed:
// designed 50 wide but needing 63, it gets 63.
QLabel* NewLabel(QWidget* window, const QString& caption, QRect designed)
{
    auto* label = new QLabel(caption, window);
    label->setTextFormat(Qt::PlainText);
    const QSize needed = label->sizeHint();
    label->setGeometry(designed.left(), designed.top(), std::max(designed.width(), needed.width()),
                       std::max(designed.height(), needed.height()));
    return label;
}

} // namespace pagoro
