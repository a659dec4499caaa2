// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LineEdit.h"

#include <QWidget>

#include <cstdint>

class QToolButton;

namespace pagoro {

class SpinField;

// A field for a whole number with an up and a down arrow button at its right end. The value is
// not kept beside the text: it is read from the text whenever it is asked for (see SpinValue.h),
// and only a step rewrites the text. The Up and Down keys and the arrow buttons step by one,
// wrapping around at the ends of the 32-bit range. Typing lets through digits, the signs, the
// locale's decimal separator and control codes other than Enter; any other character is refused
// with the alert sound. Pasting and cutting are not filtered. The whole control is one tab stop:
// its focus goes to the field.
class SpinEdit : public QWidget {
    Q_OBJECT

public:
    // What a text that is no number reads as. No spin edit of the program limits its values.
    static constexpr std::int32_t kMinValue = 0;

    explicit SpinEdit(std::int32_t value = 0, QWidget* parent = nullptr);

    std::int32_t value() const;
    QString text() const;
    void setText(const QString& text);

    LineEdit* field();
    QToolButton* upButton() { return up_; }
    QToolButton* downButton() { return down_; }

private:
    QToolButton* addArrow(Qt::ArrowType arrow, int direction);

    SpinField* field_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

} // namespace pagoro
