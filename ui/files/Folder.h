// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AppError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace pagoro {

class FileMask;

// A subfolder: its name as shown, and the bytes the file system stores, which need not be UTF-8
// and are what a path to it must carry.
struct FolderName {
    QString shown;
    QByteArray bytes;
};

// What the picture dialogs show of a folder, both lists sorted for the user (see SortForUser).
struct FolderListing {
    QStringList files;         // ordinary files, also behind symbolic links, that the mask matches
    QList<FolderName> folders; // subfolders, also behind symbolic links
};

// Reads a folder in one pass; names beginning with a dot, "." and ".." among them, are left out.
// Throws DirectoryChangeFailed when the folder cannot be listed.
FolderListing ReadFolder(const QByteArray& path, const FileMask& mask);

// Makes the folder the process's current directory; throws DirectoryChangeFailed if refused.
void ChangeCurrentDirectory(const QByteArray& path);

// The process's current directory as the system reports it, byte for byte; empty if the system
// cannot tell (the folder has been removed).
QByteArray CurrentDirectory();

// A name from the file system as the user reads it: UTF-8, or else the page's code page.
QString ShownName(QByteArrayView name);

// A path as the user reads it, each level shown as ShownName shows it.
QString ShownPath(const QByteArray& path);

// Alphabetical order of the user's locale, letter case ignored.
void SortForUser(QStringList& names);
void SortForUser(QList<FolderName>& folders);

// The failure to report for a system error (errno) from reading or entering a folder.
AppError DirectoryFailure(int systemError);

} // namespace pagoro
