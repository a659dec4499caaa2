// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AppError.h"

#include <QString>
#include <QStringList>

namespace pagoro {

class FileMask;

// What the picture dialogs show of a folder, both lists sorted for the user (see SortForUser).
struct FolderListing {
    QStringList files;   // ordinary files, also behind symbolic links, that the mask matches
    QStringList folders; // subfolders, also behind symbolic links
};

// Reads a folder in one pass; names beginning with a dot, "." and ".." among them, are left out.
// Throws DirectoryChangeFailed when the folder cannot be listed.
FolderListing ReadFolder(const QString& path, const FileMask& mask);

// Makes the folder the process's current directory; throws DirectoryChangeFailed if refused.
void ChangeCurrentDirectory(const QString& path);

// Alphabetical order of the user's locale, letter case ignored.
void SortForUser(QStringList& names);

// The failure to report for a system error (errno) from reading or entering a folder.
AppError DirectoryFailure(int systemError);

} // namespace pagoro
