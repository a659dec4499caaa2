// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>

#include <string>

namespace pagoro {

// A single-line field. It selects its whole text whenever it gets the focus other than by a
// mouse click, so typing replaces it, and hands its text over as code-page bytes.
class LineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit LineEdit(const QString& text = {}, QWidget* parent = nullptr);

    std::string bytes() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace pagoro
