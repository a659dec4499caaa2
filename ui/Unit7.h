// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"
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
    // The link goes to the end of the page; a picture link takes its picture from `picture`.
    TForm7(pagoro::DocumentBuffer& page, pagoro::Form& picture,
           const pagoro::LineEdit& pictureName);

    pagoro::LineEdit* Edit1 = nullptr;
    QLabel* Label1 = nullptr;
    pagoro::LineEdit* Edit2 = nullptr;
    QLabel* Label2 = nullptr;
    pagoro::PushButton* Button1 = nullptr;
    QRadioButton* normal = nullptr;
    QRadioButton* bild = nullptr;

    void Button1Click();
    void bildClick();

private:
    pagoro::DocumentBuffer& page_;
    pagoro::Form& picture_;
    const pagoro::LineEdit& pictureName_;
};

extern TForm7* Form7;
