#pragma once

#include "Form.h"

class TForm3 : public pagoro::Form {
    Q_OBJECT

public:
    TForm3();
};

extern TForm3* Form3;
