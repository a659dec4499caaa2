// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Volumes.h"
#include "Wildcard.h"

#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStyle>

#include <memory>
#include <optional>

class QComboBox;
class QListWidget;
class QListWidgetItem;

namespace pagoro {

class LineEdit;
struct FolderListing;
struct FolderName;

// Browsing for a picture: a drive selector drives a folder list, which drives a file list, which
// writes the picked name into a name field; nothing flows back. The dialog creates and places the
// four controls; the chooser fills them and follows the user's choices. Each chooser has its own
// folder, and every successful change makes that folder the process's current directory.
class PictureChooser : public QObject {
    Q_OBJECT

public:
    static inline const QString kMask = QStringLiteral("*.jpg;*.gif");
    static constexpr int kRowHeight = 16;

    // Starts in the process's current directory and reads its files; the drive selector and the
    // folder list are filled when they are first shown.
    PictureChooser(QComboBox* drives, QListWidget* folders, QListWidget* files, LineEdit* name,
                   QObject* parent);

    // The folder as the user reads it.
    QString directory() const;

    // One of the style's small pictures, fetched when first drawn.
    class StylePicture {
    public:
        explicit StylePicture(QStyle::StandardPixmap which) : which_(which) {}
        const QIcon& icon(const QWidget& shownIn) const;

    private:
        QStyle::StandardPixmap which_;
        mutable std::optional<QIcon> icon_;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillOnFirstShowing();
    void chooseVolume(int index);
    void openFolder(const QListWidgetItem* entry);
    void enter(const QByteArray& path);
    FolderListing readable(const QByteArray& path) const;
    void showVolume();
    void fillFolders(const QList<FolderName>& subfolders);
    void fillFiles(const QStringList& names);
    void followFileSelection();
    void writeName(const QString& text);

    QComboBox* drives_ = nullptr;
    QListWidget* folders_ = nullptr;
    QListWidget* files_ = nullptr;
    LineEdit* name_ = nullptr;
    const FileMask mask_{kMask};
    const std::shared_ptr<const StylePicture> fileIcon_ =
        std::make_shared<StylePicture>(QStyle::SP_FileIcon);
    const std::shared_ptr<const StylePicture> pathIcon_ =
        std::make_shared<StylePicture>(QStyle::SP_DirOpenIcon);
    const std::shared_ptr<const StylePicture> folderIcon_ =
        std::make_shared<StylePicture>(QStyle::SP_DirClosedIcon);
    bool shown_ = false;
    QList<Volume> volumes_;
    QByteArray directory_;
    int lastWrittenRow_ = -1; // the file entry whose name the field got last; -1 for the mask
};

} // namespace pagoro
