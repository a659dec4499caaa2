// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit12.h"

#include "ClickHandlers.h"
#include "DesignedControls.h"
#include "LineEdit.h"
#include "Markup.h"
#include "PushButton.h"
#include "SpinEdit.h"

#include <QLabel>

using namespace pagoro;

// Collects two numbers and a line of text, hands them to Marquee together with the page when
// Button1 is clicked, and hides the window.
TForm12* Form12 = nullptr;

// The focusable controls are created in tab order, so the speed takes the first focus.
TForm12::TForm12(DocumentBuffer& page)
    : Form(Kind::Dialog, QStringLiteral("Laufzeile"), {298, 158}, {362, 165}),
      SpinEdit1(Placed(new SpinEdit(5, this), {80, 16, 121, 22})),
      SpinEdit2(Placed(new SpinEdit(5, this), {80, 56, 121, 22})),
      Edit1(Placed(new LineEdit(QString(), this), {16, 96, 265, 21})),
      Button1(Placed(new PushButton(QStringLiteral("O.K"), this), {104, 128, 75, 25})),
      Label1(NewLabel(this, QStringLiteral("Scrollgeschwindigkeit"), {80, 0, 102, 13})),
      Label2(NewLabel(this, QStringLiteral("Scrollmoment"), {80, 40, 63, 13})),
      Label3(NewLabel(this, QStringLiteral("Text:"), {16, 80, 24, 13})), page_(page)
{
    // The controls exist by now, made in the order Unit12.h declares them; moving a field there
    // changes the tab order, whatever the initialiser list says.
    Label1->setBuddy(SpinEdit1);
    Label2->setBuddy(SpinEdit2);
    Label3->setBuddy(Edit1);
    SpinEdit1->field()->setAccessibleName(Label1->text());
    SpinEdit2->field()->setAccessibleName(Label2->text());
    OnClick(Button1, this, &TForm12::Button1Click);
}

void TForm12::Button1Click()
{
    // The speed goes first and the delay second; both are spin box values, so a swap would be easy
    // to miss.
    Marquee(page_, SpinEdit1->value(), SpinEdit2->value(), Edit1->bytes());
    HideDialog(this);
}
