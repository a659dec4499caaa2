// SPDX-License-Identifier: GPL-3.0-or-later
#include "Folder.h"

#include "AppError.h"
#include "CodePage.h"
#include "Wildcard.h"

#include <QCollator>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagoro {

namespace {

enum class EntryType { File, Folder, Other };

// The file system usually tells the type with the name; only links and file systems that do not
// are asked with a stat.
EntryType TypeOf(DIR* folder, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_REG: return EntryType::File;
    case DT_DIR: return EntryType::Folder;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return EntryType::Other;
    }
    struct stat status;
    if (fstatat(dirfd(folder), entry->d_name, &status, 0) != 0)
        return EntryType::Other;
    if (S_ISREG(status.st_mode))
        return EntryType::File;
    return S_ISDIR(status.st_mode) ? EntryType::Folder : EntryType::Other;
}

struct CloseFolder {
    void operator()(DIR* folder) const { closedir(folder); }
};

} // namespace

AppError DirectoryFailure(int systemError)
{
    switch (systemError) {
    case ENOENT: return DirectoryChangeFailed(2);
    case ENOTDIR:
    case ENAMETOOLONG: return DirectoryChangeFailed(3);
    case EMFILE:
    case ENFILE: return DirectoryChangeFailed(4);
    case EACCES:
    case EPERM: return DirectoryChangeFailed(5);
    case ENOMEDIUM:
    case ENXIO: return DirectoryChangeFailed(21); // no medium, device not ready
    default:
        // By its own number, even where that number is one of the program's codes (EIO is 5).
        return IoError(systemError);
    }
}

namespace {

// A name that is no UTF-8 was written in an 8-bit code page. It is read as the page's own code
// page, so that a picture's name goes into the page with the bytes it has on disk rather than
// with replacement characters.
QString DecodeEntryName(const char* name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(name));
    return utf8.hasError() ? codepage::decode(name) : text;
}

} // namespace

FolderListing ReadFolder(const QString& path, const FileMask& mask)
{
    std::unique_ptr<DIR, CloseFolder> folder(opendir(QFile::encodeName(path).constData()));
    if (!folder)
        throw DirectoryFailure(errno);
    FolderListing listing;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(folder.get());
        if (!entry) {
            if (errno != 0)
                throw DirectoryFailure(errno);
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        const QString name = DecodeEntryName(entry->d_name);
        switch (TypeOf(folder.get(), entry)) {
        case EntryType::File:
            for (int i = mask.matchCount(name); i > 0; --i)
                listing.files.append(name);
            break;
        case EntryType::Folder: listing.folders.append(name); break;
        case EntryType::Other: break;
        }
    }
    SortForUser(listing.files);
    SortForUser(listing.folders);
    return listing;
}

void ChangeCurrentDirectory(const QString& path)
{
    if (chdir(QFile::encodeName(path).constData()) != 0)
        throw DirectoryFailure(errno);
}

void SortForUser(QStringList& names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names equal but for letter case keep a fixed order.
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

} // namespace pagoro
