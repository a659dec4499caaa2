#pragma once

#include "Form.h"

class TForm12 : public pagoro::Form {
    Q_OBJECT

public:
    TForm12();
};

extern TForm12* Form12;
