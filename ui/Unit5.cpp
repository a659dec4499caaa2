#include "Unit5.h"

TForm5* Form5 = nullptr;

TForm5::TForm5() : Form(Kind::Dialog, QStringLiteral("Bild"), {282, 153}, {374, 192}) {}
