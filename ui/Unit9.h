#pragma once

#include "Form.h"

class TForm9 : public pagoro::Form {
    Q_OBJECT

public:
    TForm9();
};

extern TForm9* Form9;
