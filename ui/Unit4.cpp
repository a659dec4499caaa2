#include "Unit4.h"

TForm4* Form4 = nullptr;

TForm4::TForm4() : Form(Kind::Dialog, QStringLiteral("Fett/Kursiv"), {301, 189}, {368, 153}) {}
