#pragma once

#include "Form.h"

class TForm4 : public pagoro::Form {
    Q_OBJECT

public:
    TForm4();
};

extern TForm4* Form4;
