#include "Unit12.h"

TForm12* Form12 = nullptr;

TForm12::TForm12() : Form(Kind::Dialog, QStringLiteral("Laufzeile"), {298, 158}, {362, 165}) {}
