// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>

namespace pagoro {

FileDialog::FileDialog(QWidget* owner, Mode mode) : owner_(owner), mode_(mode) {}

std::optional<QString> FileDialog::run()
{
    QFileDialog& dialog = this->dialog();
    dialog.selectFile(fileName_);
    const int result = dialog.exec();
    hideCompletions();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    fileName_ = dialog.selectedFiles().constFirst();
    return fileName_;
}

// Qt's dialog is made when it is first needed: making it costs more than the rest of start-up.
QFileDialog& FileDialog::dialog()
{
    if (!dialog_) {
        dialog_ = new QFileDialog(owner_);
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        // The open dialog too takes any name: a file that does not exist gives the load's message.
        dialog_->setFileMode(QFileDialog::AnyFile);
        dialog_->setAcceptMode(mode_ == Mode::Open ? QFileDialog::AcceptOpen
                                                   : QFileDialog::AcceptSave);
        QList<QUrl> places = dialog_->sidebarUrls();
        for (const QString& folder : std::as_const(sidebarFolders_))
            places.append(QUrl::fromLocalFile(folder));
        dialog_->setSidebarUrls(places);
    }
    return *dialog_;
}

// Return on a typed name accepts the dialog while its list of completions is open, and Qt leaves
// that list on the screen, where it would swallow the user's next click.
void FileDialog::hideCompletions()
{
    for (QCompleter* completer : dialog_->findChildren<QCompleter*>())
        completer->popup()->hide();
}

} // namespace pagoro
