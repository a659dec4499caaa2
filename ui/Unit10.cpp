// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit10.h"

#include "ClickHandlers.h"
#include "Markup.h"
#include "PushButton.h"

using namespace pagoro;

// Configures the shared size dialog for a table cell, with CellStart as its command; a click on
// Button1 writes the tag and hides the window.
TForm10* Form10 = nullptr;

TForm10::TForm10(DocumentBuffer& page)
    : SizedTagForm({.caption = QStringLiteral("Zelle"),
                    .clientSize = {138, 181},
                    .position = {587, 308},
                    .tabOrder = {Field::Edit2, Field::Edit1, Field::SpinEdit1},
                    .buttonTop = 156,
                    .command = &CellStart},
                   page)
{
    OnClick(Button1, this, &TForm10::Button1Click);
}

void TForm10::Button1Click()
{
    // Writing comes first: if it throws, the hide is skipped.
    WriteTag();
    HideDialog(this);
}
