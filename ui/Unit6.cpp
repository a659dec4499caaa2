#include "Unit6.h"

TForm6* Form6 = nullptr;

TForm6::TForm6() : Form(Kind::Dialog, QStringLiteral("Bild"), {270, 160}, {395, 216}) {}
