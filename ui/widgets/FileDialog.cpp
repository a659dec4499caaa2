// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDialog.h"

#include "Form.h"
#include "Keys.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>

namespace pagoro {

namespace {

// Qt's own provider reads the first bytes of each listed file to tell its type, and a file such as
// /proc/kmsg never answers. This one goes by the name alone.
class IconsByName : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileIconProvider::icon(Folder);
        const QIcon themed = QIcon::fromTheme(mimeTypeByName(info).iconName());
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }

    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile()) // folders and the rest are told apart without reading
            return QFileIconProvider::type(info);
        const QMimeType mimeType = mimeTypeByName(info);
        return mimeType.comment().isEmpty() ? mimeType.name() : mimeType.comment();
    }

private:
    static QMimeType mimeTypeByName(const QFileInfo& info)
    {
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
};

} // namespace

// Qt's dialog reads a typed name holding a quote mark as a list of quoted names and hands back one
// of those. This one hands back the name as typed, relative to the folder shown.
class FileDialog::Dialog : public QFileDialog {
public:
    explicit Dialog(QWidget* owner) : QFileDialog(owner) { setIconProvider(&icons_); }

    QString chosen() const { return chosen_; }

    // Qt keeps a picture of a window's contents, a megabyte and more for this one, as long as the
    // window exists, hidden or not; a hidden dialog keeps no window, and showing it makes one.
    void letWindowGo() { destroy(); }

    // The dialog lives as long as the main window, but a hidden one must not keep re-reading a busy
    // folder it showed last. While hidden it watches nothing; shown again, it reads the folder
    // afresh, since what changed meanwhile went unseen.
    void watchFolders(bool watch)
    {
        auto* listing = findChild<QFileSystemModel*>();
        if (!listing || listing->testOption(QFileSystemModel::DontWatchForChanges) == !watch)
            return;
        listing->setOption(QFileSystemModel::DontWatchForChanges, !watch);
        if (watch && !listing->rootPath().isEmpty()) {
            const QString shown = directory().absolutePath();
            setDirectory(QDir::rootPath() == shown ? QDir::homePath() : QDir::rootPath());
            setDirectory(shown);
        }
    }

    // Qt's dialog makes its widgets only once the options say it is not the system's own.
    void takeTheNameField()
    {
        QLineEdit* field = nameField();
        field->installEventFilter(this);
        // Qt picks the files of a typed name's quoted parts in the list, and that choice writes
        // their names over the typed one. The button needs only a name.
        disconnect(field, &QLineEdit::textChanged, this, nullptr);
        connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (auto* buttons = findChild<QDialogButtonBox*>())
                buttons->buttons().constFirst()->setEnabled(!text.isEmpty());
        });
    }

    void accept() override
    {
        const QString typed = nameField() ? nameField()->text() : QString();
        if (typed.isEmpty()) { // a file picked in the list without a name in the field
            chosen_.clear();
            QFileDialog::accept();
            return;
        }
        const QString path =
            QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed);
        if (QFileInfo(path).isDir()) { // a folder's name opens the folder, as in Qt's dialog
            setDirectory(path);
            nameField()->clear();
            return;
        }
        chosen_ = path;
        QDialog::accept();
    }

private:
    QLineEdit* nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    // Qt's dialog disables its button for some names that hold a quote mark; Return still confirms.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            if (IsEnter(*static_cast<QKeyEvent*>(event))) {
                accept();
                return true;
            }
        }
        return QFileDialog::eventFilter(watched, event);
    }

    IconsByName icons_;
    QString chosen_;
};

FileDialog::FileDialog(QWidget* owner, Mode mode) : owner_(owner), mode_(mode) {}

std::optional<QString> FileDialog::run()
{
    Dialog& dialog = madeDialog();
    dialog.watchFolders(true);
    dialog.selectFile(fileName_);
    const int result = dialog.exec();
    dialog.watchFolders(false);
    hideCompletions();
    dialog.letWindowGo();
    ActivateLastActiveWindow();
    if (result != QDialog::Accepted)
        return std::nullopt;
    QString chosen = dialog.chosen();
    if (chosen.isEmpty() && !dialog.selectedFiles().isEmpty())
        chosen = dialog.selectedFiles().constFirst();
    if (chosen.isEmpty())
        return std::nullopt;
    fileName_ = chosen;
    return fileName_;
}

// Qt's dialog is made when it is first needed: making it costs more than the rest of start-up.
FileDialog::Dialog& FileDialog::madeDialog()
{
    if (!dialog_) {
        dialog_ = new Dialog(owner_);
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        // The open dialog too takes any name: a file that does not exist gives the load's message.
        dialog_->setFileMode(QFileDialog::AnyFile);
        dialog_->setAcceptMode(mode_ == Mode::Open ? QFileDialog::AcceptOpen
                                                   : QFileDialog::AcceptSave);
        dialog_->takeTheNameField();
        // A folder that finishes loading opens the list of completions again, also after the
        // dialog has gone, over the main window, where it takes the next click.
        for (QCompleter* completer : dialog_->findChildren<QCompleter*>())
            if (auto* listing = qobject_cast<QFileSystemModel*>(completer->model()))
                QObject::disconnect(listing, &QFileSystemModel::directoryLoaded, completer,
                                    nullptr);
        QList<QUrl> places = dialog_->sidebarUrls();
        for (const QString& folder : std::as_const(sidebarFolders_))
            places.append(QUrl::fromLocalFile(folder));
        dialog_->setSidebarUrls(places);
        // Qt's side bar is narrow and cuts longer names short, "Wiederherstellung" among them.
        if (auto* sidebar = dialog_->findChild<QListView*>(QStringLiteral("sidebar")))
            sidebar->setMinimumWidth(
                sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() +
                sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sidebar));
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
