#pragma once

#include "Form.h"

class TForm7 : public pagoro::Form {
    Q_OBJECT

public:
    TForm7();
};

extern TForm7* Form7;
