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

// The picture dialog of the text composer and the link dialog: "Bild verwenden" puts the picture
// into the composed text; "Bild als Link" only hides, leaving the name for the link dialog.
class TForm5 : public pagoro::Form {
    Q_OBJECT

public:
    TForm5();

    QListWidget* FileListBox1 = nullptr;
    QListWidget* DirectoryListBox1 = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    pagoro::LineEdit* Edit1 = nullptr;
    pagoro::PushButton* Button1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    pagoro::PushButton* Button2 = nullptr;

    void Button1Click();
    void Button2Click();
};

extern TForm5* Form5;
