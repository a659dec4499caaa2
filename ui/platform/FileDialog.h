#pragma once

#include <QFileDialog>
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

    QFileDialog& dialog() { return dialog_; }
    QString fileName() const { return fileName_; }

private:
    void hideCompletions();

    QFileDialog dialog_;
    QString fileName_;
};

} // namespace pagoro
