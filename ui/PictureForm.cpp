// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureForm.h"

#include "DesignedControls.h"
#include "LineEdit.h"
#include "PictureChooser.h"
#include "PushButton.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

using namespace pagoro;

// Builds a picture dialog from a Design and writes the chosen picture's piece into the target
// buffer. The constructor sends the placements through create, which fills the control members,
// and only then passes the drive, folder, file and name controls to the PictureChooser, as they
// are null until placed. WritePiece reads Edit1, so a Design must place it. The target is held by
// reference and must outlive the form.
PictureForm::PictureForm(const Design& design, DocumentBuffer& target)
    : Form(Kind::Dialog, design.caption, design.clientSize, design.position), piece_(design.piece),
      target_(target)
{
    for (const Placement& placement : design.controls)
        create(design, placement);
    new PictureChooser(DriveComboBox1, DirectoryListBox1, FileListBox1, Edit1, this);
}

void PictureForm::WritePiece() { piece_(target_, Edit1->bytes()); }

// Sets the member for one placement; a control not placed stays null. Each should be placed once:
// a second placement would repoint the member while the first widget remained in the form.
void PictureForm::create(const Design& design, const Placement& placement)
{
    const QRect at = placement.geometry;
    switch (placement.control) {
    case Control::Button1: Button1 = Placed(new PushButton(design.button1, this), at); break;
    case Control::Button2: Button2 = Placed(new PushButton(design.button2, this), at); break;
    case Control::Edit1: Edit1 = Placed(new LineEdit({}, this), at); break;
    case Control::DirectoryListBox1: DirectoryListBox1 = Placed(new QListWidget(this), at); break;
    case Control::DriveComboBox1: DriveComboBox1 = Placed(new QComboBox(this), at); break;
    case Control::FileListBox1: FileListBox1 = Placed(new QListWidget(this), at); break;
    case Control::Label1: Label1 = NewLabel(this, design.label1, at); break;
    case Control::Label2: Label2 = NewLabel(this, design.label2, at); break;
    }
}
