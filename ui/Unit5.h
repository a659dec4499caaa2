#pragma once

#include "Form.h"

class TForm5 : public pagoro::Form {
    Q_OBJECT

public:
    TForm5();
};

extern TForm5* Form5;
