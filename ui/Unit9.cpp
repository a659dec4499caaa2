#include "Unit9.h"

TForm9* Form9 = nullptr;

TForm9::TForm9() : Form(Kind::Dialog, QStringLiteral("Tabelle"), {137, 187}, {388, 109}) {}
