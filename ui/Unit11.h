#pragma once

#include "Form.h"

class TForm11 : public pagoro::Form {
    Q_OBJECT

public:
    TForm11();
};

extern TForm11* Form11;
