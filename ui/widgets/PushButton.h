// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

namespace pagoro {

// A push button that Enter clicks when it has the focus (Qt's own does so only in dialogs),
// and whose hint, if it has one, shows just below it and closes at any key press.
class PushButton : public QPushButton {
    Q_OBJECT

public:
    explicit PushButton(const QString& caption, QWidget* parent = nullptr);

    static constexpr int kHintDelayMs = 500;
    static constexpr int kHintDurationMs = 2500;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};

} // namespace pagoro
