// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Form.h"

class QLabel;
class QRadioButton;

namespace pagoro {
class LineEdit;
class PushButton;
} // namespace pagoro

// Puts a link into the page: its text is either the link text or the picture named in the
// picture dialog Form5, which the option "Bild" opens.
class TForm7 : public pagoro::Form {
    Q_OBJECT

public:
    TForm7();

    pagoro::LineEdit* Edit1 = nullptr;
    QLabel* Label1 = nullptr;
    pagoro::LineEdit* Edit2 = nullptr;
    QLabel* Label2 = nullptr;
    pagoro::PushButton* Button1 = nullptr;
    QRadioButton* normal = nullptr;
    QRadioButton* bild = nullptr;

    void Button1Click();
    void bildClick();
};

extern TForm7* Form7;
