// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Form.h"

#include <string>

class QLabel;
class QRadioButton;

namespace pagoro {
class PlainMemo;
class PushButton;
} // namespace pagoro

// Appends the text of Memo1, in bold or in italics, to the end of the composed text of Form3,
// whether Form3 is open or not.
class TForm4 : public pagoro::Form {
    Q_OBJECT

public:
    TForm4();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    pagoro::PlainMemo* Memo1 = nullptr;
    pagoro::PushButton* Button2 = nullptr;
    QRadioButton* bold = nullptr;
    QRadioButton* RadioButton1 = nullptr;

    void Button2Click();

private:
    std::string accepted_; // the text as "Text akzeptieren" last put it into the composed text
};

extern TForm4* Form4;
