#include "Unit7.h"

TForm7* Form7 = nullptr;

TForm7::TForm7() : Form(Kind::Dialog, QStringLiteral("Link"), {247, 148}, {200, 109}) {}
