// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SizedTagForm.h"

// Asks for the border width and the size of a header cell and writes its start tag.
class TForm11 : public SizedTagForm {
    Q_OBJECT

public:
    explicit TForm11(pagoro::DocumentBuffer& page);

    void Button1Click();
};

extern TForm11* Form11;
