// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit6.h"

#include "ClickHandlers.h"
#include "Markup.h"
#include "PushButton.h"

using namespace pagoro;

// Configures the shared picture dialog to write an ImageTag piece straight into the page, not into
// the composer's text, and hides the window after Button1 has written it.
TForm6* Form6 = nullptr;

using Control = PictureForm::Control;

// The controls have no entry for Button2, so no handler is connected for it below. Button1 starts
// at 147 and is 121 wide, ending at 268 inside the 270 pixel window; widening it needs a larger
// clientSize.
TForm6::TForm6(DocumentBuffer& page)
    : PictureForm({.caption = QStringLiteral("Bild"),
                   .clientSize = {270, 160},
                   .position = {395, 216},
                   .button1 = QStringLiteral("Bild verwenden"),
                   .button2 = {},
                   .label1 = QStringLiteral("Bitte wählen sie jetzt ihr"),
                   .label2 = QStringLiteral("Bild aus"),
                   .controls = {{Control::Button1, {147, 112, 121, 25}},
                                {Control::Edit1, {147, 0, 121, 21}},
                                {Control::DirectoryListBox1, {0, 16, 145, 65}},
                                {Control::DriveComboBox1, {0, 0, 145, 19}},
                                {Control::FileListBox1, {0, 80, 145, 78}},
                                {Control::Label1, {152, 32, 110, 13}},
                                {Control::Label2, {152, 48, 37, 13}}},
                   .piece = &ImageTag},
                  page)
{
    OnClick(Button1, this, &TForm6::Button1Click);
}

void TForm6::Button1Click()
{
    WritePiece();
    HideDialog(this);
}
