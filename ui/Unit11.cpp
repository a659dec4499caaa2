// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit11.h"

#include "ClickHandlers.h"
#include "Markup.h"
#include "PushButton.h"

using namespace pagoro;

// Configures the shared size dialog for a header cell, with HeaderCellStart as its command; a
// click on Button1 writes the tag and hides the window.
TForm11* Form11 = nullptr;

// Change buttonTop and clientSize together: 187 - 160 leaves 27 pixels for the button row.
TForm11::TForm11(DocumentBuffer& page)
    : SizedTagForm({.caption = QStringLiteral("Kopfzelle"),
                    .clientSize = {134, 187},
                    .position = {671, 110},
                    .tabOrder = {Field::Edit2, Field::Edit1, Field::SpinEdit1},
                    .buttonTop = 160,
                    .command = &HeaderCellStart},
                   page)
{
    OnClick(Button1, this, &TForm11::Button1Click);
}

void TForm11::Button1Click()
{
    WriteTag();
    HideDialog(this);
}
