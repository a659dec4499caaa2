// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit10.h"

#include "ErrorBox.h"
#include "Markup.h"
#include "PushButton.h"

using namespace pagoro;

TForm10* Form10 = nullptr;

TForm10::TForm10()
    : SizedTagForm({QStringLiteral("Zelle"),
                    {138, 181},
                    {587, 308},
                    {Field::Edit2, Field::Edit1, Field::SpinEdit1},
                    156,
                    &CellStart})
{
    OnClick(Button1, this, &TForm10::Button1Click);
}

void TForm10::Button1Click()
{
    WriteTag();
    HideDialog(this);
}
