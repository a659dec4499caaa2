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

    pagoro::PushButton* Button1 = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QListWidget* DirectoryListBox1 = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    pagoro::LineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;

    void Button1Click();
};

extern TForm8* Form8;
