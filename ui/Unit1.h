// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"
#include "FileDialog.h"
#include "Form.h"

class QFrame;
class QGroupBox;
class QScrollArea;

namespace pagoro {
class Memo;
class PageKeeper;
class PushButton;
} // namespace pagoro

// The main window: the page source in the editor HPQT and a column of buttons that clear, open,
// save and end, and append HTML to the end of the source, at once or through a dialog.
class TForm1 : public pagoro::Form {
    Q_OBJECT

public:
    TForm1();
    ~TForm1() override;

    // The page source: the text of HPQT.
    pagoro::DocumentBuffer& Document() { return document_; }

    QFrame* Panel1;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QScrollArea* ScrollBox1;
    pagoro::PushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7,
        *Button8, *Button9, *Button10, *Button11, *Button12, *Button13, *Button14, *Button15,
        *Button16, *Button17, *Button18, *Button19, *Button20, *Button21;
    pagoro::Memo* HPQT;
    pagoro::FileDialog OpenDialog1;
    pagoro::FileDialog SaveDialog1;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button16Click();
    void Button17Click();
    void Button18Click();
    void Button19Click();
    void Button20Click();
    void Button21Click();

private:
    void createPanel();
    void createButtons();
    void createEditor();
    void scrollFocusedButtonIntoView(QWidget* focused);

    pagoro::DocumentBuffer document_;
    pagoro::PageKeeper* keeper_;
};

extern TForm1* Form1;
