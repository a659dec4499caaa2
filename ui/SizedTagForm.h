// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"
#include "Form.h"

#include <array>
#include <cstdint>
#include <string_view>

class QLabel;

namespace pagoro {
class LineEdit;
class PushButton;
class SpinEdit;
} // namespace pagoro

// The table, cell and header-cell dialogs: a height, a width and a border width, written into one
// start tag. They share their controls and layout and differ only in what the Design gives.
class SizedTagForm : public pagoro::Form {
    Q_OBJECT

public:
    using TagCommand = void (*)(pagoro::DocumentBuffer& document, std::int32_t border,
                                std::string_view width, std::string_view height);

    // The controls that take the focus; "O.K" always comes last.
    enum class Field { Edit1, Edit2, SpinEdit1 };

    struct Design {
        QString caption;
        QSize clientSize;
        QPoint position;
        std::array<Field, 3> tabOrder;
        int buttonTop;
        TagCommand command;
    };

    pagoro::LineEdit* Edit2 = nullptr; // the height, under "Höhe"
    pagoro::LineEdit* Edit1 = nullptr; // the width, under "Breite"
    pagoro::SpinEdit* SpinEdit1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    pagoro::PushButton* Button1 = nullptr;

protected:
    // The tag goes to the end of the page.
    SizedTagForm(const Design& design, pagoro::DocumentBuffer& page);

    // Appends the tag built from the fields to the document.
    void WriteTag();

private:
    void createField(Field field);

    TagCommand command_;
    pagoro::DocumentBuffer& page_;
};
