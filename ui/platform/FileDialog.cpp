#include "FileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>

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
    const int result = dialog_.exec();
    hideCompletions();
    if (result != QDialog::Accepted || dialog_.selectedFiles().isEmpty())
        return std::nullopt;
    fileName_ = dialog_.selectedFiles().constFirst();
    return fileName_;
}

// Return on a typed name accepts the dialog while its list of completions is open, and Qt leaves
// that list on the screen, where it would swallow the user's next click.
void FileDialog::hideCompletions()
{
    for (QCompleter* completer : dialog_.findChildren<QCompleter*>())
        completer->popup()->hide();
}

} // namespace pagoro
