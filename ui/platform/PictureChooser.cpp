// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureChooser.h"

#include "AppError.h"
#include "ErrorBox.h"
#include "Folder.h"
#include "Keys.h"
#include "LineEdit.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>

namespace pagoro {

namespace {

constexpr int kPathRole = Qt::UserRole;

QString Joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

PictureChooser::PictureChooser(QComboBox* drives, QListWidget* folders, QListWidget* files,
                               LineEdit* name, QObject* parent)
    : QObject(parent), drives_(drives), folders_(folders), files_(files), name_(name),
      fileIcon_(files->style()->standardIcon(QStyle::SP_FileIcon)),
      pathIcon_(folders->style()->standardIcon(QStyle::SP_DirOpenIcon)),
      folderIcon_(folders->style()->standardIcon(QStyle::SP_DirClosedIcon)),
      volumes_(MountedVolumes()), directory_(QDir::currentPath())
{
    for (const Volume& volume : std::as_const(volumes_))
        drives_->addItem(volume.caption);
    folders_->setUniformItemSizes(true);
    files_->setUniformItemSizes(true);
    files_->setSelectionMode(QAbstractItemView::SingleSelection);
    drives_->setAccessibleName(QStringLiteral("Laufwerk"));
    folders_->setAccessibleName(QStringLiteral("Ordner"));
    files_->setAccessibleName(QStringLiteral("Dateien"));
    name_->setAccessibleName(QStringLiteral("Dateiname"));

    // Nothing can be reported before the program runs: a start folder that cannot be listed
    // shows empty.
    try {
        enter(directory_);
    } catch (const AppError&) {
        showListing(FolderListing());
    }

    connect(drives_, &QComboBox::activated, this,
            [this](int index) { Guarded([&] { chooseVolume(index); }); });
    connect(folders_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* entry) { Guarded([&] { openFolder(entry); }); });
    folders_->installEventFilter(this);
    connect(files_, &QListWidget::itemSelectionChanged, this, &PictureChooser::followFileSelection);
}

bool PictureChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == folders_ && event->type() == QEvent::KeyPress &&
        IsPlainEnter(*static_cast<QKeyEvent*>(event))) {
        Guarded([&] { openFolder(folders_->currentItem()); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void PictureChooser::chooseVolume(int index)
{
    const qsizetype shown = VolumeHolding(volumes_, directory_);
    if (index == shown)
        return;
    // Until the change has succeeded the selector keeps showing the folder's own volume.
    drives_->setCurrentIndex(int(shown));
    enter(volumes_[index].mountPoint);
}

void PictureChooser::openFolder(const QListWidgetItem* entry)
{
    if (!entry)
        return;
    const QString path = entry->data(kPathRole).toString();
    if (path != directory_)
        enter(path);
}

// The folder is listed before it becomes current, so a refusal of either leaves everything as
// it was.
void PictureChooser::enter(const QString& path)
{
    const FolderListing listing = ReadFolder(path, mask_);
    ChangeCurrentDirectory(path);
    directory_ = QDir::currentPath();
    showListing(listing);
}

void PictureChooser::showListing(const FolderListing& listing)
{
    drives_->setCurrentIndex(int(VolumeHolding(volumes_, directory_)));
    fillFolders(listing.folders);
    fillFiles(listing.files);
}

// From the volume's mount point down to the folder, one entry a level, then the subfolders.
void PictureChooser::fillFolders(const QStringList& subfolders)
{
    folders_->clear();
    const qsizetype volume = VolumeHolding(volumes_, directory_);
    QString path = volume >= 0 ? volumes_[volume].mountPoint : QStringLiteral("/");
    auto add = [this](const QIcon& icon, const QString& text, const QString& target) {
        auto* entry = new QListWidgetItem(icon, text, folders_);
        entry->setData(kPathRole, target);
    };
    add(pathIcon_, path, path);
    const QString below = directory_.mid(path.size());
    for (const QString& level : below.split(u'/', Qt::SkipEmptyParts)) {
        path = Joined(path, level);
        add(pathIcon_, level, path);
    }
    folders_->setCurrentRow(folders_->count() - 1);
    for (const QString& subfolder : subfolders)
        add(folderIcon_, subfolder, Joined(directory_, subfolder));
}

void PictureChooser::fillFiles(const QStringList& names)
{
    files_->clear();
    for (const QString& name : names)
        files_->addItem(new QListWidgetItem(fileIcon_, name));
    // With no entry current, Qt would make the first one current, unselected, when the list gets
    // the focus, and the arrow keys would then start from the second.
    files_->setCurrentIndex(QModelIndex());
    lastWrittenRow_ = -1;
    writeName(kMask);
}

// Only a move of the selection to another entry than the last written one writes the field, so a
// name typed over a picked one stays when that entry is picked again.
void PictureChooser::followFileSelection()
{
    const QList<QListWidgetItem*> selected = files_->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = files_->row(selected.constFirst());
    if (row == lastWrittenRow_)
        return;
    lastWrittenRow_ = row;
    writeName(selected.constFirst()->text());
}

void PictureChooser::writeName(const QString& text)
{
    name_->setText(text);
    name_->selectAll();
}

} // namespace pagoro
