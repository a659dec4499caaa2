// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit4.h"

#include "ClickHandlers.h"
#include "Composer.h"
#include "DesignedControls.h"
#include "Markup.h"
#include "PageKeeper.h"
#include "PlainMemo.h"
#include "PushButton.h"

#include <QRadioButton>

using namespace pagoro;

// Sends the text of Memo1 to Emphasis as bold or italic and remembers it as accepted, so that the
// keeper is given text only when it differs from that.
TForm4* Form4 = nullptr;

// The controls are created in tab order; only the selected option is a tab stop.
TForm4::TForm4(DocumentBuffer& composed, PageKeeper& keeper)
    : Form(Kind::Dialog, QStringLiteral("Fett/Kursiv"), {301, 189}, {368, 153}),
      Label1(composer::NewInstructionLine(this, 1)), Label2(composer::NewInstructionLine(this, 2)),
      Memo1(composer::NewEditor(this)),
      Button2(Placed(new PushButton(QStringLiteral("Text akzeptieren"), this), {8, 8, 113, 25})),
      bold(composer::NewOption(this, "Fett", 104, 113)),
      RadioButton1(composer::NewOption(this, "Kursiv", 120, 113)), composed_(composed)
{
    bold->setChecked(true);
    Memo1->setAccessibleName(QStringLiteral("Fett/Kursiv"));
    OnClick(Button2, this, &TForm4::Button2Click);
    // accepted_ starts empty, so text typed before the first acceptance counts as unaccepted. The
    // callback captures this and needs the form alive when it runs.
    keeper.KeepAtEnd(this, "Fett-Kursiv", [this] {
        std::string text = Memo1->text();
        return text != accepted_ ? text : std::string();
    });
}

void TForm4::Button2Click()
{
    // There are two options, so bold unchecked means Kursiv. The piece changes Form3's composed
    // text, which may then count as unaccepted there.
    Emphasis(composed_, bold->isChecked(), Memo1->text());
    accepted_ = Memo1->text();
    HideDialog(this);
}
