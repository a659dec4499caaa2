// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit2.h"

#include "ClickHandlers.h"
#include "DesignedControls.h"
#include "LineEdit.h"
#include "Markup.h"
#include "PushButton.h"

#include <QLabel>

using namespace pagoro;

// Takes a page title, prefilled with Noname, hands its bytes to HeadSkeleton together with the
// page when Button1 is clicked, and hides the window.
TForm2* Form2 = nullptr;

// The controls are created in tab order, so the title field takes the first focus.
TForm2::TForm2(DocumentBuffer& page)
    : Form(Kind::Dialog, QStringLiteral("Homepage-Titel"), {427, 78}, {438, 131}),
      Edit1(Placed(new LineEdit(QStringLiteral("Noname"), this), {24, 24, 385, 21})),
      Label1(NewLabel(this, QStringLiteral("Homepage-Titel Eingeben:"), {24, 8, 126, 13})),
      Button1(Placed(new PushButton(QStringLiteral("Titel Verwenden"), this), {128, 48, 169, 25})),
      page_(page)
{
    Label1->setBuddy(Edit1);
    setDefaultButton(Button1);
    OnClick(Button1, this, &TForm2::Button1Click);
}

void TForm2::Button1Click()
{
    // An untouched field passes Noname, and an emptied one passes an empty title as it stands. If
    // the call throws, the window is not hidden.
    HeadSkeleton(page_, Edit1->bytes());
    HideDialog(this);
}
