// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

class QPushButton;

namespace pagoro {

// One of the program's top-level windows. Each is created hidden at start and lives until the
// program ends. Dialogs have a fixed size and hide when closed; closing the main window ends the
// program. Escape does nothing; Enter that no control takes clicks the default button, if any.
class Form : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Main, Dialog };

    // clientSize is the size of the window's inside; position is where its frame starts.
    Form(Kind kind, const QString& caption, QSize clientSize, QPoint position);

    void setDefaultButton(QPushButton* button);

    // Hiding the active window makes the window that was active before it active again.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void hideDialogsWhileMinimised(bool minimised);
    void widenToShowCaptions();

    Kind kind_;
    bool widened_ = false;
    QPushButton* defaultButton_ = nullptr;
    QList<QWidget*> hiddenWhileMinimised_;
};

// Makes a window visible where it was last, raises and activates it. A minimised window stays
// minimised.
void ShowDialog(Form* form);

// Closes a window: a dialog hides with all its values kept; the main window ends the program.
void HideDialog(Form* form);

// Makes the program's window that was active last, and is still there to take input, active
// again; for when the active window, a modal box or a file dialog, has gone. Without a window
// manager nobody else would, and the keyboard would be left to the desktop.
void ActivateLastActiveWindow();

} // namespace pagoro
