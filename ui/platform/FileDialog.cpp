#include "FileDialog.h"

namespace pagoro {

FileDialog::FileDialog(QWidget* owner, Mode mode) : dialog_(owner)
{
    dialog_.setWindowModality(Qt::ApplicationModal);
    dialog_.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    // The open dialog too takes any name: a file that does not exist gives the load's message.
    dialog_.setFileMode(QFileDialog::AnyFile);
    dialog_.setAcceptMode(mode == Mode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
}

std::optional<QString> FileDialog::run()
{
    if (fileName_.isEmpty())
        dialog_.selectFile(QString());
    else
        dialog_.selectFile(fileName_);
    if (dialog_.exec() != QDialog::Accepted || dialog_.selectedFiles().isEmpty())
        return std::nullopt;
    fileName_ = dialog_.selectedFiles().constFirst();
    return fileName_;
}

} // namespace pagoro
