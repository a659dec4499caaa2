#include "Unit10.h"

TForm10* Form10 = nullptr;

TForm10::TForm10() : Form(Kind::Dialog, QStringLiteral("Zelle"), {138, 181}, {587, 308}) {}
