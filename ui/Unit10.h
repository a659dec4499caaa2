#pragma once

#include "Form.h"

class TForm10 : public pagoro::Form {
    Q_OBJECT

public:
    TForm10();
};

extern TForm10* Form10;
