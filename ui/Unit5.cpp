// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit5.h"

#include "ClickHandlers.h"
#include "Markup.h"
#include "PushButton.h"

using namespace pagoro;

// Configures the shared picture dialog for the text composer: Button1 writes the ImageTag piece to
// the composed text and hides the window, while Button2 hides it without writing.
TForm5* Form5 = nullptr;

using Control = PictureForm::Control;

// The rectangles give left, top, width and height: FileListBox1 at top 80 with height 73 ends at
// 153, exactly the client height, so a taller list needs a taller window.
TForm5::TForm5(DocumentBuffer& composed)
    : PictureForm({.caption = QStringLiteral("Bild"),
                   .clientSize = {282, 153},
                   .position = {374, 192},
                   .button1 = QStringLiteral("Bild verwenden"),
                   .button2 = QStringLiteral("Bild als Link"),
                   .label1 = QStringLiteral("Bitte wählen sie jetzt ihr"),
                   .label2 = QStringLiteral("Bild aus"),
                   .controls = {{Control::FileListBox1, {0, 80, 145, 73}},
                                {Control::DirectoryListBox1, {0, 16, 145, 65}},
                                {Control::DriveComboBox1, {0, 0, 145, 19}},
                                {Control::Edit1, {152, 0, 121, 21}},
                                {Control::Button1, {152, 128, 121, 25}},
                                {Control::Label1, {152, 32, 110, 13}},
                                {Control::Label2, {152, 48, 37, 13}},
                                {Control::Button2, {152, 88, 121, 25}}},
                   .piece = &ImageTag},
                  composed)
{
    OnClick(Button1, this, &TForm5::Button1Click);
    OnClick(Button2, this, &TForm5::Button2Click);
}

void TForm5::Button1Click()
{
    WritePiece();
    HideDialog(this);
}

// Leaves the composed text alone. TForm7 reads the picture name later, when its own Button1 is
// clicked.
void TForm5::Button2Click() { HideDialog(this); }
