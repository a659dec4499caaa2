// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"
#include "Form.h"

class QLabel;

namespace pagoro {
class LineEdit;
class PushButton;
class SpinEdit;
} // namespace pagoro

// Asks for the speed, the delay and the text of a scrolling line and writes it.
class TForm12 : public pagoro::Form {
    Q_OBJECT

public:
    explicit TForm12(pagoro::DocumentBuffer& page);

    pagoro::SpinEdit* SpinEdit1 = nullptr;
    pagoro::SpinEdit* SpinEdit2 = nullptr;
    pagoro::LineEdit* Edit1 = nullptr;
    pagoro::PushButton* Button1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

    void Button1Click();

private:
    pagoro::DocumentBuffer& page_;
};

extern TForm12* Form12;
