// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesignedControls.h"

#include <QLabel>

#include <algorithm>

namespace pagoro {

// Makes labels and option buttons as children of the window, taking the designed size as a
// minimum: a label designed 80 wide whose text needs 95 becomes 95 wide. Labels may grow in height
// too, option buttons only in width. The top left corner stays as designed.
QLabel* NewLabel(QWidget* window, const QString& caption, QRect designed)
{
    auto* label = new QLabel(caption, window);
    label->setTextFormat(Qt::PlainText);
    const QSize needed = label->sizeHint();
    label->setGeometry(designed.left(), designed.top(), std::max(designed.width(), needed.width()),
                       std::max(designed.height(), needed.height()));
    return label;
}

bool OptionButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

OptionButton* NewOption(QWidget* window, const QString& caption, QRect designed)
{
    auto* option = new OptionButton(caption, window);
    option->setAutoExclusive(true);
    option->setGeometry(designed.left(), designed.top(),
                        std::max(designed.width(), option->sizeHint().width()), designed.height());
    return option;
}

} // namespace pagoro
