#pragma once

#include "Form.h"

class TForm6 : public pagoro::Form {
    Q_OBJECT

public:
    TForm6();
};

extern TForm6* Form6;
