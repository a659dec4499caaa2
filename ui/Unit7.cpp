// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit7.h"

#include "ClickHandlers.h"
#include "DesignedControls.h"
#include "LineEdit.h"
#include "Markup.h"
#include "PushButton.h"

#include <QLabel>
#include <QRadioButton>

using namespace pagoro;

// Writes a text link or a picture link to the page, depending on the chosen option, and opens the
// picture dialog when Bild becomes selected.
TForm7* Form7 = nullptr;

// The controls are created in tab order.
TForm7::TForm7(DocumentBuffer& page, Form& picture, const LineEdit& pictureName)
    : Form(Kind::Dialog, QStringLiteral("Link"), {247, 148}, {200, 109}),
      Edit1(Placed(new LineEdit({}, this), {8, 24, 233, 21})),
      Label1(NewLabel(this, QStringLiteral("Verweistext eingeben:"), {8, 8, 104, 13})),
      Edit2(Placed(new LineEdit({}, this), {8, 64, 233, 21})),
      Label2(NewLabel(this, QStringLiteral("Verweisziel eingeben:"), {8, 48, 102, 13})),
      Button1(Placed(new PushButton(QStringLiteral("O.K"), this), {128, 96, 75, 25})),
      normal(NewOption(this, QStringLiteral("Text"), {8, 96, 113, 17})),
      bild(NewOption(this, QStringLiteral("Bild"), {8, 112, 113, 17})), page_(page),
      picture_(picture), pictureName_(pictureName)
{
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    normal->setChecked(true);
    OnClick(Button1, this, &TForm7::Button1Click);
    // The signal also comes when Bild is deselected, hence the test. A click on Bild while it is
    // already selected sends none; choosing Text and then Bild opens the picture dialog again.
    connect(bild, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            Guarded([this] { bildClick(); });
    });
}

void TForm7::Button1Click()
{
    // Edit2 holds the target in both cases, but it goes second for a text link and first for a
    // picture link. pictureName_ is a reference, so the name is read as it stands at this click.
    if (normal->isChecked())
        TextLink(page_, Edit1->bytes(), Edit2->bytes());
    else
        ImageLink(page_, Edit2->bytes(), pictureName_.bytes());
    HideDialog(this);
}

void TForm7::bildClick() { ShowDialog(&picture_); }
