#include "Unit2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2() : Form(Kind::Dialog, QStringLiteral("Homepage-Titel"), {427, 78}, {438, 131}) {}
