// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"
#include "Form.h"

class QLabel;
class QRadioButton;

namespace pagoro {
class PageKeeper;
class PlainMemo;
class PushButton;
} // namespace pagoro

// The text composer: the user writes a block of running text in Memo1 and puts the whole of it
// into the page as normal text or as a large or small heading. Form4 and Form5 append emphasised
// pieces and pictures to the end of it. The program never clears it.
class TForm3 : public pagoro::Form {
    Q_OBJECT

public:
    // The composed text goes to the end of the page; its unaccepted text is kept by the keeper.
    TForm3(pagoro::DocumentBuffer& page, pagoro::PageKeeper& keeper);
    // The windows "Bild einbauen" and "Fett/Kursiv" open, made after this one.
    void ShowsBeside(pagoro::Form& picture, pagoro::Form& emphasis);

    // The composed text: the text of Memo1.
    pagoro::DocumentBuffer& Composed() { return composed_; }

    QRadioButton* normal = nullptr;
    QRadioButton* gross = nullptr;
    QRadioButton* klein = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    pagoro::PushButton* Button1 = nullptr;
    pagoro::PushButton* Button2 = nullptr;
    pagoro::PushButton* Button3 = nullptr;
    pagoro::PlainMemo* Memo1 = nullptr;

    void Button1Click();
    void Button2Click();
    void Button3Click();

private:
    pagoro::DocumentBuffer& page_;
    pagoro::DocumentBuffer composed_;
    pagoro::Form* picture_ = nullptr;
    pagoro::Form* emphasis_ = nullptr;
    std::string accepted_; // the text as "Text akzeptieren" last put it into the page
};

extern TForm3* Form3;
