// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizedTagForm.h"

#include "DesignedControls.h"
#include "LineEdit.h"
#include "PushButton.h"
#include "SpinEdit.h"

#include <QLabel>

using namespace pagoro;

namespace {

// Lays out a dialog with two size fields and a spin box, and passes their contents to the Design's
// tag command. The constructor creates the fields in the order of tabOrder, while createField
// gives each its fixed place whatever that order is. tabOrder must name all three fields, since
// the label setup and WriteTag use them all.
constexpr int kLeft = 8;
constexpr int kFieldWidth = 121;

} // namespace

// The focusable controls are created in the window's tab order, which also gives the first focus.
SizedTagForm::SizedTagForm(const Design& design, DocumentBuffer& page)
    : Form(Kind::Dialog, design.caption, design.clientSize, design.position),
      command_(design.command), page_(page)
{
    for (Field field : design.tabOrder)
        createField(field);
    Button1 = new PushButton(QStringLiteral("O.K"), this);
    Button1->setGeometry(32, design.buttonTop, 75, 25);

    Label1 = NewLabel(this, QStringLiteral("Höhe: (für Automatik=\"\")"), {kLeft, 8, 116, 13});
    Label2 = NewLabel(this, QStringLiteral("Breite: (für Automatik=\"\")"), {kLeft, 48, 117, 13});
    Label3 = NewLabel(this, QStringLiteral("Rahmendicke"), {kLeft, 112, 66, 13});
    // Numbers cross here: Label1 stands above Edit2, the height, and Label2 above Edit1, the
    // width.
    Label1->setBuddy(Edit2);
    Label2->setBuddy(Edit1);
    Label3->setBuddy(SpinEdit1);
    SpinEdit1->field()->setAccessibleName(Label3->text());
}

void SizedTagForm::WriteTag()
{
    // The command takes width before height, so Edit1 precedes Edit2. Both have the same type, and
    // the compiler would not notice a swap.
    command_(page_, SpinEdit1->value(), Edit1->bytes(), Edit2->bytes());
}

// Each field's top lies 3 pixels below its label: Label1 ends at 8 + 13 = 21 and Edit2 starts at
// 24. Move the two together.
void SizedTagForm::createField(Field field)
{
    switch (field) {
    case Field::Edit2:
        Edit2 = new LineEdit(QString(), this);
        Edit2->setGeometry(kLeft, 24, kFieldWidth, 21);
        break;
    case Field::Edit1:
        Edit1 = new LineEdit(QString(), this);
        Edit1->setGeometry(kLeft, 64, kFieldWidth, 21);
        break;
    case Field::SpinEdit1:
        SpinEdit1 = new SpinEdit(0, this);
        SpinEdit1->setGeometry(kLeft, 128, kFieldWidth, 22);
        break;
    }
}
