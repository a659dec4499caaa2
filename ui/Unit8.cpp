// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit8.h"

#include "ClickHandlers.h"
#include "Markup.h"
#include "PushButton.h"

using namespace pagoro;

// Configures the shared picture dialog for a page background, with BackgroundTag as the piece; a
// click on Button1 writes it and hides the window.
TForm8* Form8 = nullptr;

using Control = PictureForm::Control;

// Label1 starts at 152 and is 122 wide, ending at 274, two pixels inside the 276 pixel window; a
// longer text needs both the rectangle and clientSize enlarged.
TForm8::TForm8(DocumentBuffer& page)
    : PictureForm({.caption = QStringLiteral("Hintergrund"),
                   .clientSize = {276, 157},
                   .position = {411, 264},
                   .button1 = QStringLiteral("Als Hindergrund"),
                   .button2 = {},
                   .label1 = QStringLiteral("Bitte wählen sie jetzt ihren"),
                   .label2 = QStringLiteral("Hintergrund aus."),
                   .controls = {{Control::Button1, {147, 112, 121, 25}},
                                {Control::FileListBox1, {0, 80, 145, 78}},
                                {Control::DirectoryListBox1, {0, 16, 145, 65}},
                                {Control::DriveComboBox1, {0, 0, 145, 19}},
                                {Control::Edit1, {147, 0, 121, 21}},
                                {Control::Label2, {152, 48, 78, 13}},
                                {Control::Label1, {152, 32, 122, 13}}},
                   .piece = &BackgroundTag},
                  page)
{
    OnClick(Button1, this, &TForm8::Button1Click);
}

void TForm8::Button1Click()
{
    // The page and the piece were handed to the base class in the constructor, so the call needs
    // no arguments.
    WritePiece();
    HideDialog(this);
}
