// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"
#include "Form.h"

class QLabel;

namespace pagoro {
class LineEdit;
class PushButton;
} // namespace pagoro

// Asks for the page title and writes the opening skeleton of the page with it. Enter anywhere in
// the window accepts.
class TForm2 : public pagoro::Form {
    Q_OBJECT

public:
    explicit TForm2(pagoro::DocumentBuffer& page);

    pagoro::LineEdit* Edit1 = nullptr;
    QLabel* Label1 = nullptr;
    pagoro::PushButton* Button1 = nullptr;

    void Button1Click();

private:
    pagoro::DocumentBuffer& page_;
};

extern TForm2* Form2;
