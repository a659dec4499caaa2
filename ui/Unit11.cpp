#include "Unit11.h"

TForm11* Form11 = nullptr;

TForm11::TForm11() : Form(Kind::Dialog, QStringLiteral("Kopfzelle"), {134, 187}, {671, 110}) {}
