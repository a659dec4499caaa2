// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Form.h"

class QComboBox;
class QLabel;
class QListWidget;

namespace pagoro {
class LineEdit;
class PushButton;
} // namespace pagoro

// Gives the page a background picture.
class TForm8 : public pagoro::Form {
    Q_OBJECT

public:
    TForm8();

    pagoro::PushButton* Button1;
    QListWidget* FileListBox1;
    QListWidget* DirectoryListBox1;
    QComboBox* DriveComboBox1;
    pagoro::LineEdit* Edit1;
    QLabel* Label2;
    QLabel* Label1;

    void Button1Click();
};

extern TForm8* Form8;
