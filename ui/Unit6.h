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

// Puts a picture into the page.
class TForm6 : public pagoro::Form {
    Q_OBJECT

public:
    TForm6();

    pagoro::PushButton* Button1;
    pagoro::LineEdit* Edit1;
    QListWidget* DirectoryListBox1;
    QComboBox* DriveComboBox1;
    QListWidget* FileListBox1;
    QLabel* Label1;
    QLabel* Label2;

    void Button1Click();
};

extern TForm6* Form6;
