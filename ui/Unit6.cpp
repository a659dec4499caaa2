// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit6.h"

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

TForm6* Form6 = nullptr;

// The controls are created in tab order.
TForm6::TForm6()
    : Form(Kind::Dialog, QStringLiteral("Bild"), {270, 160}, {395, 216}),
      Button1(Placed(new PushButton(QStringLiteral("Bild verwenden"), this), {147, 112, 121, 25})),
      Edit1(Placed(new LineEdit({}, this), {147, 0, 121, 21})),
      DirectoryListBox1(Placed(new QListWidget(this), {0, 16, 145, 65})),
      DriveComboBox1(Placed(new QComboBox(this), {0, 0, 145, 19})),
      FileListBox1(Placed(new QListWidget(this), {0, 80, 145, 78})),
      Label1(NewLabel(this, QStringLiteral("Bitte wählen sie jetzt ihr"), {152, 32, 110, 13})),
      Label2(NewLabel(this, QStringLiteral("Bild aus"), {152, 48, 37, 13}))
{
    new PictureChooser(DriveComboBox1, DirectoryListBox1, FileListBox1, Edit1, this);
    OnClick(Button1, this, &TForm6::Button1Click);
}

void TForm6::Button1Click()
{
    ImageTag(Form1->Document(), Edit1->bytes());
    HideDialog(this);
}
