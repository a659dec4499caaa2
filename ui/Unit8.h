#pragma once

#include "Form.h"

class TForm8 : public pagoro::Form {
    Q_OBJECT

public:
    TForm8();
};

extern TForm8* Form8;
