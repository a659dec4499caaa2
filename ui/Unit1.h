// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"
#include "FileDialog.h"
#include "Form.h"

class QAction;
class QFrame;
class QGroupBox;
class QScrollArea;

namespace pagoro {
class FindReplace;
class Memo;
class PageCheckWindow;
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
    // What keeps the unsaved page, and the composers' texts, in the recovery folder.
    pagoro::PageKeeper& Keeper() { return *keeper_; }

    QFrame* Panel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    pagoro::PushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr,
                       *Button4 = nullptr, *Button5 = nullptr, *Button6 = nullptr,
                       *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr,
                       *Button10 = nullptr, *Button11 = nullptr, *Button12 = nullptr,
                       *Button13 = nullptr, *Button14 = nullptr, *Button15 = nullptr,
                       *Button16 = nullptr, *Button17 = nullptr, *Button18 = nullptr,
                       *Button19 = nullptr, *Button20 = nullptr, *Button21 = nullptr;
    pagoro::Memo* HPQT = nullptr;
    pagoro::FileDialog OpenDialog1;
    pagoro::FileDialog SaveDialog1;
    // F5: the page in the user's browser.
    QAction* PreviewAction = nullptr;
    // F7: the page checked for what makes a browser build another page, in a window of its own.
    QAction* PageCheckAction = nullptr;
    pagoro::PageCheckWindow* PageCheck = nullptr;
    // Keys pressed by reflex, also in the editor's context menu: Ctrl+O and Ctrl+S do what
    // "Öffnen" and "Speichern" do, Ctrl+F opens the find window, F3 and Shift+F3 find again.
    // No key clears the page or ends the program: a slip would lose the page.
    QAction* FindAction = nullptr;
    QAction* OpenAction = nullptr;
    QAction* SaveAction = nullptr;
    QAction* FindNextAction = nullptr;
    QAction* FindPreviousAction = nullptr;
    pagoro::FindReplace* FindDialog = nullptr;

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
    void PreviewClick();
    void PageCheckClick();
    void FindClick();

protected:
    // "Ende" and the close box: the program ends once an unsaved page is kept.
    void closeEvent(QCloseEvent* event) override;

private:
    void createPanel();
    void createButtons();
    void createEditor();
    void createKeys();
    void scrollFocusedButtonIntoView(QWidget* focused);

    pagoro::DocumentBuffer document_;
    pagoro::PageKeeper* keeper_ = nullptr;
};

extern TForm1* Form1;
