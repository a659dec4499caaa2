// SPDX-License-Identifier: GPL-3.0-or-later
#include "Folder.h"

#include "AppError.h"
#include "CodePage.h"
#include "Wildcard.h"

#include <QCollator>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// A name that is no UTF-8 was written in an 8-bit code page. It is read as the page's own code
// page, so that a picture's name goes into the page with the bytes it has on disk rather than
// with replacement characters.
QString ShownName(QByteArrayView name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(name);
    return utf8.hasError() ? codepage::decode(std::string_view(name.data(), name.size())) : text;
}

QString ShownPath(const QByteArray& path)
{
    QStringList levels;
    for (const QByteArray& level : path.split('/'))
        levels.append(ShownName(level));
    return levels.join(u'/');
}

FolderListing ReadFolder(const QByteArray& path, const FileMask& mask)
{
    std::unique_ptr<DIR, CloseFolder> folder(opendir(path.constData()));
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
        const QByteArrayView bytes(entry->d_name);
        switch (TypeOf(folder.get(), entry)) {
        case EntryType::File: {
            const QString name = ShownName(bytes);
            for (int i = mask.matchCount(name); i > 0; --i)
                listing.files.append(name);
            break;
        }
        case EntryType::Folder:
            listing.folders.append({ShownName(bytes), bytes.toByteArray()});
            break;
        case EntryType::Other: break;
        }
    }
    SortForUser(listing.files);
    SortForUser(listing.folders);
    return listing;
}

void ChangeCurrentDirectory(const QByteArray& path)
{
    if (chdir(path.constData()) != 0)
        throw DirectoryFailure(errno);
}

QByteArray CurrentDirectory()
{
    QByteArray path(256, Qt::Uninitialized);
    while (!getcwd(path.data(), size_t(path.size()))) {
        if (errno != ERANGE)
            return {};
        path.resize(path.size() * 2);
    }
    path.truncate(qsizetype(strlen(path.constData())));
    return path;
}

namespace {

template <class Item, class Shown> void SortShown(QList<Item>& items, Shown shown)
{
    // A collator loads its language's rules, which a folder of one name does not need.
    if (items.size() < 2)
        return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names equal but for letter case keep a fixed order.
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        const int order = collator.compare(shown(a), shown(b));
        return order != 0 ? order < 0 : shown(a) < shown(b);
    });
}

} // namespace

void SortForUser(QStringList& names)
{
    SortShown(names, [](const QString& name) -> const QString& { return name; });
}

void SortForUser(QList<FolderName>& folders)
{
    SortShown(folders, [](const FolderName& folder) -> const QString& { return folder.shown; });
}

} // namespace pagoro
