// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureChooser.h"

#include "AppError.h"
#include "ClickHandlers.h"
#include "Folder.h"
#include "Keys.h"
#include "LineEdit.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>
#include <QStyledItemDelegate>

namespace pagoro {

namespace {

constexpr int kPathRole = Qt::UserRole;

QByteArray Joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Rows as high as the small pictures beside them, so a short list shows four or five names.
class SmallRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), PictureChooser::kRowHeight};
    }
};

// An entry whose small picture comes from the style only when the list asks for it to draw the
// entry: the style's first picture loads the icon theme and its plugins, which the program's
// start need not wait for, since the lists are hidden until a picture dialog is opened.
class Entry : public QListWidgetItem {
public:
    // The entry shares the picture with the chooser: either may go first.
    Entry(std::shared_ptr<const PictureChooser::StylePicture> picture, const QString& text,
          QListWidget* list)
        : QListWidgetItem(text, list), picture_(std::move(picture))
    {
    }

    QVariant data(int role) const override
    {
        if (role == Qt::DecorationRole && listWidget())
            return picture_->icon(*listWidget());
        return QListWidgetItem::data(role);
    }

private:
    std::shared_ptr<const PictureChooser::StylePicture> picture_;
};

void UseSmallRows(QListWidget* list)
{
    list->setItemDelegate(new SmallRows(list));
    list->setIconSize({PictureChooser::kRowHeight, PictureChooser::kRowHeight});
    list->setUniformItemSizes(true);
}

} // namespace

PictureChooser::PictureChooser(QComboBox* drives, QListWidget* folders, QListWidget* files,
                               LineEdit* name, QObject* parent)
    : QObject(parent), drives_(drives), folders_(folders), files_(files), name_(name),
      directory_(CurrentDirectory())
{
    UseSmallRows(folders_);
    UseSmallRows(files_);
    files_->setSelectionMode(QAbstractItemView::SingleSelection);
    drives_->setAccessibleName(QStringLiteral("Laufwerk"));
    folders_->setAccessibleName(QStringLiteral("Ordner"));
    files_->setAccessibleName(QStringLiteral("Dateien"));
    name_->setAccessibleName(QStringLiteral("Dateiname"));
    fillFiles(readable(directory_).files);

    connect(drives_, &QComboBox::activated, this,
            [this](int index) { Guarded([&] { chooseVolume(index); }); });
    connect(folders_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* entry) { Guarded([&] { openFolder(entry); }); });
    folders_->installEventFilter(this);
    connect(files_, &QListWidget::itemSelectionChanged, this, &PictureChooser::followFileSelection);
}

const QIcon& PictureChooser::StylePicture::icon(const QWidget& shownIn) const
{
    if (!icon_)
        icon_ = shownIn.style()->standardIcon(which_);
    return *icon_;
}

QString PictureChooser::directory() const { return ShownPath(directory_); }

bool PictureChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == folders_ && event->type() == QEvent::Show && !shown_)
        fillOnFirstShowing();
    if (watched == folders_ && event->type() == QEvent::KeyPress &&
        IsPlainEnter(*static_cast<QKeyEvent*>(event))) {
        Guarded([&] { openFolder(folders_->currentItem()); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// A volume mounted or a folder made after start, before the dialog is first shown, is listed.
void PictureChooser::fillOnFirstShowing()
{
    shown_ = true;
    volumes_ = MountedVolumes();
    for (const Volume& volume : std::as_const(volumes_))
        drives_->addItem(volume.caption);
    showVolume();
    fillFolders(readable(directory_).folders);
}

void PictureChooser::chooseVolume(int index)
{
    const qsizetype shown = VolumeHolding(volumes_, directory());
    if (index == shown)
        return;
    // Until the change has succeeded the selector keeps showing the folder's own volume.
    drives_->setCurrentIndex(int(shown));
    enter(volumes_[index].path);
}

void PictureChooser::openFolder(const QListWidgetItem* entry)
{
    if (!entry)
        return;
    const QByteArray path = entry->data(kPathRole).toByteArray();
    if (path != directory_)
        enter(path);
}

// Only a refused change of directory fails; everything stays as it was then.
void PictureChooser::enter(const QByteArray& path)
{
    ChangeCurrentDirectory(path);
    directory_ = CurrentDirectory();
    const FolderListing listing = readable(directory_);
    showVolume();
    fillFolders(listing.folders);
    fillFiles(listing.files);
}

// A folder that may be entered but not read shows what the system lets the program see, which
// is nothing; so does a start folder that cannot be listed, since nothing can be reported before
// the program runs.
FolderListing PictureChooser::readable(const QByteArray& path) const
{
    try {
        return ReadFolder(path, mask_);
    } catch (const AppError&) {
        return {};
    }
}

void PictureChooser::showVolume()
{
    drives_->setCurrentIndex(int(VolumeHolding(volumes_, directory())));
}

// From the volume's mount point down to the folder, one entry a level, then the subfolders.
// Every entry holds its path as the system names it.
void PictureChooser::fillFolders(const QList<FolderName>& subfolders)
{
    folders_->clear();
    const qsizetype volume = VolumeHolding(volumes_, directory());
    QByteArray path = volume >= 0 ? volumes_[volume].path : QByteArrayLiteral("/");
    auto add = [this](const std::shared_ptr<const StylePicture>& picture, const QString& text,
                      const QByteArray& target) {
        auto* entry = new Entry(picture, text, folders_);
        entry->setData(kPathRole, target);
    };
    add(pathIcon_, ShownPath(path), path);
    for (const QByteArray& level : directory_.mid(path.size()).split('/')) {
        if (level.isEmpty())
            continue;
        path = Joined(path, level);
        add(pathIcon_, ShownName(level), path);
    }
    folders_->setCurrentRow(folders_->count() - 1);
    for (const FolderName& subfolder : subfolders)
        add(folderIcon_, subfolder.shown, Joined(directory_, subfolder.bytes));
}

void PictureChooser::fillFiles(const QStringList& names)
{
    files_->clear();
    for (const QString& name : names)
        new Entry(fileIcon_, name, files_);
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
