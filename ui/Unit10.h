// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SizedTagForm.h"

// Asks for the border width and the size of a table cell and writes its start tag.
class TForm10 : public SizedTagForm {
    Q_OBJECT

public:
    explicit TForm10(pagoro::DocumentBuffer& page);

    void Button1Click();
};

extern TForm10* Form10;
