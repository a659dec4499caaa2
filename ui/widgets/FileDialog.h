// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>

#include <optional>

namespace pagoro {

// The open or the save dialog of the main window. No filter, no default extension, no question
// before overwriting, no check that the file exists; one file a run. Each dialog offers the last
// path confirmed in it.
class FileDialog {
public:
    enum class Mode { Open, Save };

    FileDialog(QWidget* owner, Mode mode);

    // The confirmed full path, or nothing when the user cancelled.
    std::optional<QString> run();

    QString fileName() const { return fileName_; }

    // The folder is offered in the dialog's side bar, after Qt's own places.
    void showInSidebar(const QString& folder) { sidebarFolders_.append(folder); }

private:
    class Dialog;

    Dialog& madeDialog();
    void hideCompletions();

    QWidget* owner_ = nullptr;
    Mode mode_;
    QPointer<Dialog> dialog_; // owned by the owner window
    QString fileName_;
    QStringList sidebarFolders_;
};

} // namespace pagoro
