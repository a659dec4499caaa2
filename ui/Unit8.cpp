#include "Unit8.h"

TForm8* Form8 = nullptr;

TForm8::TForm8() : Form(Kind::Dialog, QStringLiteral("Hintergrund"), {276, 157}, {411, 264}) {}
