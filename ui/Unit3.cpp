#include "Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3() : Form(Kind::Dialog, QStringLiteral("Text"), {309, 188}, {519, 140}) {}
