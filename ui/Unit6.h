// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureForm.h"

// Puts a picture into the page.
class TForm6 : public PictureForm {
    Q_OBJECT

public:
    explicit TForm6(pagoro::DocumentBuffer& page);

    void Button1Click();
};

extern TForm6* Form6;
