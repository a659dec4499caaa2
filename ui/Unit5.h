// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureForm.h"

// The picture dialog of the text composer and the link dialog: "Bild verwenden" puts the picture
// into the composed text; "Bild als Link" only hides, leaving the name for the link dialog.
class TForm5 : public PictureForm {
    Q_OBJECT

public:
    explicit TForm5(pagoro::DocumentBuffer& composed);

    void Button1Click();
    void Button2Click();
};

extern TForm5* Form5;
