// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Volumes.h"
#include "Wildcard.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;
class QListWidgetItem;

namespace pagoro {

class LineEdit;
struct FolderListing;

// Browsing for a picture: a drive selector drives a folder list, which drives a file list, which
// writes the picked name into a name field; nothing flows back. The dialog creates and places the
// four controls; the chooser fills them and follows the user's choices. Each chooser has its own
// folder, and every successful reading makes that folder the process's current directory.
class PictureChooser : public QObject {
    Q_OBJECT

public:
    static inline const QString kMask = QStringLiteral("*.jpg;*.gif");

    // Starts in the process's current directory.
    PictureChooser(QComboBox* drives, QListWidget* folders, QListWidget* files, LineEdit* name,
                   QObject* parent);

    const QString& directory() const { return directory_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseVolume(int index);
    void openFolder(const QListWidgetItem* entry);
    void enter(const QString& path);
    void showListing(const FolderListing& listing);
    void fillFolders(const QStringList& subfolders);
    void fillFiles(const QStringList& names);
    void followFileSelection();
    void writeName(const QString& text);

    QComboBox* drives_ = nullptr;
    QListWidget* folders_ = nullptr;
    QListWidget* files_ = nullptr;
    LineEdit* name_ = nullptr;
    const FileMask mask_{kMask};
    const QIcon fileIcon_;
    const QIcon pathIcon_;
    const QIcon folderIcon_;
    QList<Volume> volumes_;
    QString directory_;
    int lastWrittenRow_ = -1; // the file entry whose name the field got last; -1 for the mask
};

} // namespace pagoro
