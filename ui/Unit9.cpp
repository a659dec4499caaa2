// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit9.h"

#include "ClickHandlers.h"
#include "Markup.h"
#include "PushButton.h"

using namespace pagoro;

// Configures the shared size dialog for a table, with TableStart as its command; a click on
// Button1 writes the tag and hides the window.
TForm9* Form9 = nullptr;

// The tab order starts at SpinEdit1 here, while both cell dialogs start at Edit2.
TForm9::TForm9(DocumentBuffer& page)
    : SizedTagForm({.caption = QStringLiteral("Tabelle"),
                    .clientSize = {137, 187},
                    .position = {388, 109},
                    .tabOrder = {Field::SpinEdit1, Field::Edit1, Field::Edit2},
                    .buttonTop = 160,
                    .command = &TableStart},
                   page)
{
    OnClick(Button1, this, &TForm9::Button1Click);
}

void TForm9::Button1Click()
{
    WriteTag();
    HideDialog(this);
}
