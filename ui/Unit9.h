// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SizedTagForm.h"

// Asks for the border width and the size of a table and writes its start tag.
class TForm9 : public SizedTagForm {
    Q_OBJECT

public:
    explicit TForm9(pagoro::DocumentBuffer& page);

    void Button1Click();
};

extern TForm9* Form9;
