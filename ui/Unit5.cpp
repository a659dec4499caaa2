// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit5.h"

#include "ClickHandlers.h"
#include "DesignedControls.h"
#include "LineEdit.h"
#include "Markup.h"
#include "PictureChooser.h"
#include "PushButton.h"
#include "Unit3.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

using namespace pagoro;

TForm5* Form5 = nullptr;

// The controls are created in tab order.
TForm5::TForm5()
    : Form(Kind::Dialog, QStringLiteral("Bild"), {282, 153}, {374, 192}),
      FileListBox1(Placed(new QListWidget(this), {0, 80, 145, 73})),
      DirectoryListBox1(Placed(new QListWidget(this), {0, 16, 145, 65})),
      DriveComboBox1(Placed(new QComboBox(this), {0, 0, 145, 19})),
      Edit1(Placed(new LineEdit({}, this), {152, 0, 121, 21})),
      Button1(Placed(new PushButton(QStringLiteral("Bild verwenden"), this), {152, 128, 121, 25})),
      Label1(NewLabel(this, QStringLiteral("Bitte wählen sie jetzt ihr"), {152, 32, 110, 13})),
      Label2(NewLabel(this, QStringLiteral("Bild aus"), {152, 48, 37, 13})),
      Button2(Placed(new PushButton(QStringLiteral("Bild als Link"), this), {152, 88, 121, 25}))
{
    new PictureChooser(DriveComboBox1, DirectoryListBox1, FileListBox1, Edit1, this);
    OnClick(Button1, this, &TForm5::Button1Click);
    OnClick(Button2, this, &TForm5::Button2Click);
}

void TForm5::Button1Click()
{
    ImageTag(Form3->Composed(), Edit1->bytes());
    HideDialog(this);
}

void TForm5::Button2Click() { HideDialog(this); }
