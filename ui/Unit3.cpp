#include "Unit3.h"

#include "Memo.h"

TForm3* Form3 = nullptr;

TForm3::TForm3()
    : Form(Kind::Dialog, QStringLiteral("Text"), {309, 188}, {519, 140}),
      Memo1(new pagoro::Memo(this)), composed_(*Memo1)
{
    Memo1->setGeometry(128, 40, 169, 145);
}
