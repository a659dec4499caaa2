// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Form.h"

#include <string>

class QLabel;
class QRadioButton;

namespace pagoro {
class DocumentBuffer;
class PageKeeper;
class PlainMemo;
class PushButton;
} // namespace pagoro

// Appends the text of Memo1, in bold or in italics, to the end of the composed text of Form3,
// whether Form3 is open or not.
class TForm4 : public pagoro::Form {
    Q_OBJECT

public:
    // The emphasised text goes to the end of the composed text; its unaccepted text is kept by
    // the keeper.
    TForm4(pagoro::DocumentBuffer& composed, pagoro::PageKeeper& keeper);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    pagoro::PlainMemo* Memo1 = nullptr;
    pagoro::PushButton* Button2 = nullptr;
    QRadioButton* bold = nullptr;
    QRadioButton* RadioButton1 = nullptr;

    void Button2Click();

private:
    pagoro::DocumentBuffer& composed_;
    std::string accepted_; // the text as "Text akzeptieren" last put it into the composed text
};

extern TForm4* Form4;
