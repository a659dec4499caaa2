// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"
#include "Form.h"

#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;

namespace pagoro {
class LineEdit;
class PushButton;
} // namespace pagoro

// The picture dialogs: "Bild" of the composer, "Bild" and "Hintergrund" of the page. A drive
// box, a folder list and a file list choose a picture into the name field; "Bild verwenden" or
// its like writes the piece with that name. They share their controls and differ only in what
// the Design gives.
class PictureForm : public pagoro::Form {
    Q_OBJECT

public:
    using PieceCommand = void (*)(pagoro::DocumentBuffer& buffer, std::string_view name);

    enum class Control {
        Button1,
        Button2,
        Edit1,
        DirectoryListBox1,
        DriveComboBox1,
        FileListBox1,
        Label1,
        Label2
    };
    struct Placement {
        Control control;
        QRect geometry;
    };

    struct Design {
        QString caption;
        QSize clientSize;
        QPoint position;
        QString button1;
        QString button2; // empty where the window has no second button
        QString label1;
        QString label2;
        std::vector<Placement> controls; // in the order they are created, the tab order
        PieceCommand piece;
    };

    pagoro::PushButton* Button1 = nullptr;
    pagoro::PushButton* Button2 = nullptr;
    pagoro::LineEdit* Edit1 = nullptr;
    QListWidget* DirectoryListBox1 = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;

protected:
    // The piece goes to the end of `target`.
    PictureForm(const Design& design, pagoro::DocumentBuffer& target);

    // Writes the piece with the name in the field.
    void WritePiece();

private:
    void create(const Design& design, const Placement& placement);

    PieceCommand piece_;
    pagoro::DocumentBuffer& target_;
};
