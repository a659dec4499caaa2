// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureForm.h"

// Gives the page a background picture.
class TForm8 : public PictureForm {
    Q_OBJECT

public:
    explicit TForm8(pagoro::DocumentBuffer& page);

    void Button1Click();
};

extern TForm8* Form8;
