// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit8.h"

#include "ClickHandlers.h"
#include "DesignedControls.h"
#include "LineEdit.h"
#include "Markup.h"
#include "PictureChooser.h"
#include "PushButton.h"
#include "Unit1.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

using namespace pagoro;

TForm8* Form8 = nullptr;

// The controls are created in tab order.
TForm8::TForm8()
    : Form(Kind::Dialog, QStringLiteral("Hintergrund"), {276, 157}, {411, 264}),
      Button1(Placed(new PushButton(QStringLiteral("Als Hindergrund"), this), {147, 112, 121, 25})),
      FileListBox1(Placed(new QListWidget(this), {0, 80, 145, 78})),
      DirectoryListBox1(Placed(new QListWidget(this), {0, 16, 145, 65})),
      DriveComboBox1(Placed(new QComboBox(this), {0, 0, 145, 19})),
      Edit1(Placed(new LineEdit({}, this), {147, 0, 121, 21})),
      Label2(NewLabel(this, QStringLiteral("Hintergrund aus."), {152, 48, 78, 13})),
      Label1(NewLabel(this, QStringLiteral("Bitte wählen sie jetzt ihren"), {152, 32, 122, 13}))
{
    new PictureChooser(DriveComboBox1, DirectoryListBox1, FileListBox1, Edit1, this);
    OnClick(Button1, this, &TForm8::Button1Click);
}

void TForm8::Button1Click()
{
    BackgroundTag(Form1->Document(), Edit1->bytes());
    HideDialog(this);
}
