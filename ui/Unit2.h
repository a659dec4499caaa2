#pragma once

#include "Form.h"

class TForm2 : public pagoro::Form {
    Q_OBJECT

public:
    TForm2();
};

extern TForm2* Form2;
