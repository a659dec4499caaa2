// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit3.h"

#include "ClickHandlers.h"
#include "Composer.h"
#include "Markup.h"
#include "PageKeeper.h"
#include "PlainMemo.h"
#include "PushButton.h"

#include <QRadioButton>

using namespace pagoro;

// Moves the text of Memo1 into the page in the chosen style and remembers what was last accepted,
// so that the keeper is given text only when it differs from that. Button1 and Button3 open the
// two helper windows, which ShowsBeside has to set first. composed_ is built on *Memo1, so Memo1
// must stay declared before it in the header.
TForm3* Form3 = nullptr;

namespace {

PushButton* newButton(QWidget* window, const char* caption, int top)
{
    auto* button = new PushButton(QString::fromUtf8(caption), window);
    button->setGeometry(0, top, 113, 25);
    return button;
}

} // namespace

// The controls are created in tab order; only the selected option is a tab stop.
TForm3::TForm3(DocumentBuffer& page, PageKeeper& keeper)
    : Form(Kind::Dialog, QStringLiteral("Text"), {309, 188}, {519, 140}),
      normal(composer::NewOption(this, "Normaler Text", 8, 89)),
      gross(composer::NewOption(this, "Überschrift groß", 24, 113)),
      klein(composer::NewOption(this, "Überschrift klein", 40, 113)),
      Label1(composer::NewInstructionLine(this, 1)), Label2(composer::NewInstructionLine(this, 2)),
      Button1(newButton(this, "Bild einbauen", 72)),
      Button2(newButton(this, "Text akzeptieren", 160)),
      Button3(newButton(this, "Fett/Kursiv", 96)), Memo1(composer::NewEditor(this)), page_(page),
      composed_(*Memo1)
{
    normal->setChecked(true);
    Memo1->setAccessibleName(QStringLiteral("Text"));
    OnClick(Button1, this, &TForm3::Button1Click);
    OnClick(Button2, this, &TForm3::Button2Click);
    OnClick(Button3, this, &TForm3::Button3Click);
    // The callback returns the whole text or an empty string, not a difference: after "abc" is
    // accepted, an unchanged memo gives an empty string and "abcd" gives "abcd".
    keeper.KeepAtEnd(this, "Text", [this] {
        std::string text = composed_.GetText();
        return text != accepted_ ? text : std::string();
    });
}

void TForm3::ShowsBeside(Form& picture, Form& emphasis)
{
    // Plain pointers that this form does not delete: both windows must still exist when a click
    // shows them.
    picture_ = &picture;
    emphasis_ = &emphasis;
}

void TForm3::Button1Click() { ShowDialog(picture_); }

void TForm3::Button2Click()
{
    if (normal->isChecked())
        StyledText(page_, TextStyle::Normal, composed_.GetText());
    if (gross->isChecked())
        StyledText(page_, TextStyle::LargeHeading, composed_.GetText());
    if (klein->isChecked())
        StyledText(page_, TextStyle::SmallHeading, composed_.GetText());
    // Recorded after the write, so if StyledText throws, the text still counts as unaccepted.
    accepted_ = composed_.GetText();
    HideDialog(this);
}

void TForm3::Button3Click() { ShowDialog(emphasis_); }
