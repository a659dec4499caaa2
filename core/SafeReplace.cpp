// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeReplace.h"

#include "AppError.h"
#include "FileDescriptor.h"
#include "RecoveryFolder.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace pagoro {

namespace {

constexpr int MaxLinkHops = 40;

// A named temporary file that no save has touched for this long was left by a save that died.
constexpr std::time_t StaleAfterSeconds = 60;

// The error number of the call that failed. Cleaning up after it may change errno; the caller gets
// this one back.
thread_local int failedWith = 0;

AppError failed(AppError error, int number = errno)
{
    failedWith = number;
    return error;
}

void writeAll(const FileDescriptor& file, std::string_view bytes)
{
    if (const int error = WriteAll(file.get(), bytes))
        throw failed(WriteFailed(), error);
}

// An opened folder. One that the user may enter but not read still takes files; it is then
// neither listed nor synced.
FileDescriptor openFolder(int at, const std::string& name)
{
    FileDescriptor folder(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder && errno == EACCES)
        folder = FileDescriptor(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder;
}

// A name in an opened folder. Every call of a save goes through the folder, so that a path as long
// as the system takes leaves room for the names the save makes beside the file.
struct Place {
    FileDescriptor folder;
    std::string name;
};

// The place of name, relative to the folder at unless it starts with a slash.
Place placeOf(int at, const std::string& name, const std::string& path)
{
    const std::size_t slash = name.rfind('/');
    Place place{openFolder(at, slash == std::string::npos ? "." : name.substr(0, slash + 1)),
                name.substr(slash + 1)};
    if (!place.folder)
        throw failed(CreateFailed(path));
    if (place.name.empty()) // a folder's name, no file's
        throw failed(CreateFailed(path), EISDIR);
    return place;
}

std::optional<std::string> linkTarget(const Place& link)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length =
        ::readlinkat(link.folder.get(), link.name.c_str(), target.data(), target.size());
    if (length < 0)
        return std::nullopt;
    target.resize(std::size_t(length));
    return target;
}

// In a sticky folder that anyone may write to, as /tmp, a link is followed only for its owner or
// the folder's owner: anyone else may have put it there to lead the save to a file of the user's.
// The kernel refuses the same (fs.protected_symlinks); reading links here must not get round that.
bool mayFollow(const Place& link)
{
    struct stat status {
    }, folder{};
    if (::fstatat(link.folder.get(), link.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(link.folder.get(), &folder) != 0)
        return false;
    constexpr mode_t openToAll = S_ISVTX | S_IWOTH;
    return (folder.st_mode & openToAll) != openToAll || status.st_uid == ::geteuid() ||
           status.st_uid == folder.st_uid;
}

// The place of the file that the path's links end at, which need not exist yet. Saving replaces
// that file and leaves the links as they are.
Place followLinks(const std::string& path)
{
    Place place = placeOf(AT_FDCWD, path, path);
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        const std::optional<std::string> target = linkTarget(place);
        if (!target)
            return place;
        if (!mayFollow(place))
            throw failed(CreateFailed(path), EACCES);
        place = placeOf(target->starts_with('/') ? AT_FDCWD : place.folder.get(), *target, path);
    }
    throw failed(CreateFailed(path), ELOOP);
}

// Only a regular file takes the text: a FIFO or a socket may never take it, which would hold the
// save for ever, and what a device was given cannot be taken back.
void refuseAllButRegularFiles(mode_t mode, const std::string& path)
{
    if (!S_ISREG(mode))
        throw failed(CreateFailed(path), S_ISDIR(mode) ? EISDIR : EINVAL);
}

// In a sticky folder that its group or others may write to, as /tmp, anyone may put a file at the
// name the user saves to and read what is written into it: only the user's own file or the folder
// owner's takes the text. The kernel refuses the same with fs.protected_regular=2, but not to root,
// and not where that setting is lower.
void refusePlantedFiles(const struct stat& file, const Place& target, const std::string& path)
{
    struct stat folder {};
    if (::fstat(target.folder.get(), &folder) != 0)
        throw failed(CreateFailed(path));
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWGRP | S_IWOTH));
    if (shared && file.st_uid != ::geteuid() && file.st_uid != folder.st_uid)
        throw failed(CreateFailed(path), EACCES);
}

// The file to be replaced, opened for writing without truncating it, so that a file the user may
// not write is refused before anything changes. No descriptor when there is no such file yet; then
// status is left as it is.
FileDescriptor openExisting(const Place& target, const std::string& path, struct stat& status)
{
    // Some devices act on being opened (a tape rewinds): those are not even opened. The target is
    // where the links ended; a link found there now was put there after they were followed, perhaps
    // by someone else racing the save, and is not followed.
    if (::fstatat(target.folder.get(), target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        refuseAllButRegularFiles(status.st_mode, path);
    FileDescriptor file =
        OpenWithoutWaiting(target.folder.get(), target.name, O_WRONLY | O_NOFOLLOW);
    if (!file) {
        if (errno != ENOENT)
            throw failed(CreateFailed(path));
        return file;
    }
    // The name may have been given to something else meanwhile.
    if (::fstat(file.get(), &status) != 0)
        throw failed(CreateFailed(path));
    refuseAllButRegularFiles(status.st_mode, path);
    refusePlantedFiles(status, target, path);
    return file;
}

constexpr std::string_view TemporaryPrefix = ".pagoro-", TemporarySuffix = ".tmp";
constexpr std::string_view HexDigits = "0123456789abcdef";
constexpr std::size_t TemporaryDigits = 16;

// A fresh name beside the target: 64 random bits as 16 hex digits.
std::string temporaryName()
{
    thread_local std::random_device source;
    std::uint64_t bits = (std::uint64_t(source()) << 32) | source();
    std::string digits(TemporaryDigits, '0');
    for (auto at = digits.rbegin(); at != digits.rend(); ++at, bits >>= 4)
        *at = HexDigits[bits & 15];
    return std::string(TemporaryPrefix).append(digits).append(TemporarySuffix);
}

// A file created O_EXCL under a fresh name beside the target.
FileDescriptor createNamed(int folder, std::string& name, mode_t mode)
{
    for (;;) {
        name = temporaryName();
        FileDescriptor file(
            ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (file || errno != EEXIST)
            return file;
    }
}

// Exactly the names temporaryName makes: a user's own file named much like one stays.
bool isTemporaryName(std::string_view name)
{
    if (name.size() != TemporaryPrefix.size() + TemporaryDigits + TemporarySuffix.size() ||
        !name.starts_with(TemporaryPrefix) || !name.ends_with(TemporarySuffix))
        return false;
    return name.substr(TemporaryPrefix.size(), TemporaryDigits).find_first_not_of(HexDigits) ==
           std::string_view::npos;
}

// Named temporary files are left behind where a save is killed on a file system without unnamed
// ones. Only the user's own regular files go, and only those untouched for a while: another save
// may be writing a fresh one.
void removeStaleTemporaries(int folder)
{
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!listing) {
        if (own >= 0)
            ::close(own);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        struct stat status {};
        if (isTemporaryName(entry->d_name) &&
            ::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            now - status.st_mtime > StaleAfterSeconds)
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

// The new text goes into a file without a name, so that a crash before it is complete leaves
// nothing behind. File systems without O_TMPFILE get a named file, removed on any failure.
class TemporaryFile {
public:
    // The folder stays open as long as the file.
    TemporaryFile(int folder, mode_t mode) : folder_(folder)
    {
        file_ = FileDescriptor(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (!file_ && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
            file_ = createNamed(folder, name_, mode);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!name_.empty())
            ::unlinkat(folder_, name_.c_str(), 0);
    }

    explicit operator bool() const { return bool(file_); }
    FileDescriptor& file() { return file_; }

    // Gives the complete file a name and moves it over the target in the folder at.
    bool renameTo(int at, const std::string& target)
    {
        if (name_.empty() && !link())
            return false;
        if (::renameat(folder_, name_.c_str(), at, target.c_str()) != 0)
            return false;
        name_.clear();
        return true;
    }

private:
    bool link()
    {
        const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
        for (;;) {
            std::string name = temporaryName();
            // Without /proc, AT_EMPTY_PATH does the same for a privileged process.
            if (::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno != EEXIST &&
                 ::linkat(file_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0)) {
                name_ = std::move(name);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
    }

    int folder_;
    std::string name_; // empty while the file has no name
    FileDescriptor file_;
};

// Some file systems report a failed write only when a descriptor is closed. Closing a copy asks
// them while the file is still open.
bool closesCleanly(int fd)
{
    const int probe = ::dup(fd);
    return probe >= 0 && ::close(probe) == 0;
}

bool sameOwner(const FileDescriptor& file, const struct stat& old)
{
    struct stat now {};
    return ::fstat(file.get(), &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
}

bool isAclName(std::string_view name)
{
    return name == "system.posix_acl_access" || name == "system.posix_acl_default";
}

// Every extended attribute this process can see. False when one cannot be read or written.
bool copyAttributes(int from, int to)
{
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        names.resize(std::size_t(size));
        const ssize_t got = ::flistxattr(from, names.data(), names.size());
        if (got >= 0) {
            names.resize(std::size_t(got));
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        if (isAclName(name))
            continue;
        std::string value;
        ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size >= 0) {
            value.resize(std::size_t(size));
            size = ::fgetxattr(from, name, value.data(), value.size());
        }
        if (size < 0 || ::fsetxattr(to, name, value.data(), std::size_t(size), 0) != 0)
            return false;
    }
    return true;
}

// The ACL holds the mode's bits too; a file system without ACLs has only the mode.
bool copyAcl(int from, int to)
{
    const acl_t acl = ::acl_get_fd(from);
    if (!acl)
        return errno == ENOTSUP;
    const bool copied = ::acl_set_fd(to, acl) == 0;
    ::acl_free(acl);
    return copied;
}

// Owner, group, mode, ACL and extended attributes of the old file, in that order: a change of owner
// clears the set-user-ID bit, and the mode is part of the ACL. False when any of them cannot be
// kept, as when a user saves over another user's file.
bool takeWhatGuardsTheFile(const FileDescriptor& file, const FileDescriptor& existing,
                           const struct stat& old)
{
    [[maybe_unused]] const int owned = ::fchown(file.get(), old.st_uid, old.st_gid);
    return sameOwner(file, old) && ::fchmod(file.get(), old.st_mode & 07777) == 0 &&
           copyAcl(existing.get(), file.get()) && copyAttributes(existing.get(), file.get());
}

// The rename itself is made durable. The new text is in place by then, so a failure here is not
// reported: it could not bring the old file back.
void syncFolder(const FileDescriptor& folder) { ::fsync(folder.get()); }

// EBUSY: the file is mounted over the name, as containers are given single files; no rename
// replaces it, but it can be written in place.
bool refusedByFolder(int error) { return error == EACCES || error == EPERM || error == EBUSY; }

// For a way that is closed, while another may still be open: its error number is kept in case
// none is.
bool refused()
{
    failedWith = errno;
    return false;
}

// Writes the text to a new file beside the target and renames it over the target. Returns false,
// with nothing changed, when the folder refuses the new file or the rename, or when the new file
// could not get the old one's owner, mode, ACL and attributes.
bool replaceWhole(const Place& target, const FileDescriptor& existing, const struct stat& status,
                  std::string_view text, const std::string& path)
{
    // Nobody else may read an old file's new text before it has the old file's guards. A new file
    // gets what the umask and the folder's default ACL give any new file.
    TemporaryFile temporary(target.folder.get(), existing ? 0600 : 0666);
    if (!temporary) {
        if (refusedByFolder(errno))
            return refused();
        throw failed(CreateFailed(path));
    }
    FileDescriptor& file = temporary.file();
    writeAll(file, text);
    if (::fsync(file.get()) != 0)
        throw failed(WriteFailed());
    // Only now: a write by anyone but root clears the set-user-ID and set-group-ID bits.
    if (existing && !takeWhatGuardsTheFile(file, existing, status))
        return refused();
    if (!closesCleanly(file.get()))
        throw failed(WriteFailed());
    if (!temporary.renameTo(target.folder.get(), target.name)) {
        if (refusedByFolder(errno))
            return refused();
        throw failed(CreateFailed(path));
    }
    syncFolder(target.folder);
    return true;
}

// Room for the new text, taken before the old file changes. FALLOC_FL_KEEP_SIZE leaves the file's
// size as it is, so a crash here changes nothing one can read.
bool reserve(int fd, std::size_t oldSize, std::size_t newSize)
{
    if (newSize == 0)
        return true;
    int reserved;
    do // a signal in the middle is no lack of room
        reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(newSize));
    while (reserved != 0 && errno == EINTR);
    if (reserved == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != EINVAL)
        return false;
    struct statvfs disk {};
    if (::fstatvfs(fd, &disk) != 0)
        return true; // nothing known: the write will tell
    const std::size_t growth = newSize > oldSize ? newSize - oldSize : 0;
    if (std::uintmax_t(disk.f_bavail) * disk.f_frsize >= growth)
        return true;
    errno = ENOSPC;
    return false;
}

enum class Overwritten { New, Old, Neither };

// The text written over the old file's bytes, with those bytes kept here to be written back when
// anything fails. A crash or a power loss in the middle still leaves the file cut, its old bytes
// then only in the recovery folder: the rename keeps the file itself whole, which is why it is
// used wherever the folder allows and the old file's guards can be kept.
Overwritten overwrite(int fd, std::string_view text, const std::string& old)
{
    if (!reserve(fd, old.size(), text.size())) {
        failedWith = errno;
        return Overwritten::Old;
    }
    const auto written = [fd](std::string_view bytes) {
        if (WriteAll(fd, bytes, 0) != 0 || ::ftruncate(fd, off_t(bytes.size())) != 0 ||
            ::fsync(fd) != 0)
            return false;
        return closesCleanly(fd);
    };
    if (written(text))
        return Overwritten::New;
    failedWith = errno;
    return written(old) ? Overwritten::Old : Overwritten::Neither;
}

// The old bytes, read through a descriptor of its own: the one for writing may not read.
std::optional<std::string> oldBytes(const Place& target, const struct stat& written)
{
    const FileDescriptor reader(::openat(target.folder.get(), target.name.c_str(),
                                         O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat read {};
    if (!reader || ::fstat(reader.get(), &read) != 0 || written.st_dev != read.st_dev ||
        written.st_ino != read.st_ino)
        return std::nullopt;
    return ReadWhole(reader);
}

// A copy of the old bytes in the recovery folder, under a kept page's name, for as long as the file
// is written in place: a crash in the middle leaves them there, and that folder's rules decide how
// long they stay. Written like any replaced file, so that the name holds nothing or all of them.
class KeptOldBytes {
public:
    explicit KeptOldBytes(std::string_view old)
    {
        const std::string folder = RecoveryFolderPath();
        const FileDescriptor opened =
            MakeRecoveryFolder(folder) ? openFolder(AT_FDCWD, folder) : FileDescriptor();
        if (!opened)
            throw failed(WriteFailed());
        removeStaleTemporaries(opened.get());
        try {
            name_ = CreateRecoveryFile(folder, std::time(nullptr));
        } catch (const AppError&) {
            throw failed(WriteFailed());
        }
        try {
            TemporaryFile copy(opened.get(), 0600);
            if (!copy)
                throw failed(WriteFailed());
            writeAll(copy.file(), old);
            if (::fsync(copy.file().get()) != 0 || !closesCleanly(copy.file().get()) ||
                !copy.renameTo(AT_FDCWD, name_))
                throw failed(WriteFailed());
            syncFolder(opened);
        } catch (...) {
            ::unlink(name_.c_str());
            throw;
        }
    }
    KeptOldBytes(const KeptOldBytes&) = delete;
    KeptOldBytes& operator=(const KeptOldBytes&) = delete;
    ~KeptOldBytes()
    {
        if (!name_.empty())
            ::unlink(name_.c_str());
    }

    // For a file that now holds neither its old text nor the new one.
    void keep() { name_.clear(); }

private:
    std::string name_;
};

// For a regular file that the rename path cannot replace, or must not (its other hard links would
// keep the old text). The old file is left as it was when the new text cannot be written.
void overwriteKeepingTheOld(FileDescriptor& file, const struct stat& status, const Place& target,
                            std::string_view text, const std::string& path)
{
    const std::optional<std::string> old = oldBytes(target, status);
    if (!old) // what could not be read could not be written back
        throw failed(CreateFailed(path));
    KeptOldBytes kept(*old);
    const Overwritten result = overwrite(file.get(), text, *old);
    if (result == Overwritten::Neither)
        kept.keep();
    // A write by anyone but root clears the set-user-ID and set-group-ID bits; the owner may put
    // them back.
    [[maybe_unused]] const int modeKept = ::fchmod(file.get(), status.st_mode & 07777);
    if (result != Overwritten::New)
        throw WriteFailed();
    if (!file.close())
        throw failed(WriteFailed());
}

void replaceContents(const std::string& path, std::string_view text)
{
    failedWith = 0;
    const Place target = followLinks(path);
    struct stat status {};
    FileDescriptor existing = openExisting(target, path, status);
    removeStaleTemporaries(target.folder.get());
    if ((!existing || status.st_nlink <= 1) && replaceWhole(target, existing, status, text, path))
        return;
    if (!existing) // the folder takes no new file
        throw failed(CreateFailed(path), failedWith);
    overwriteKeepingTheOld(existing, status, target, text, path);
}

} // namespace

void ReplaceFileContents(const std::string& path, std::string_view text)
{
    try {
        replaceContents(path, text);
    } catch (const AppError&) {
        if (failedWith != 0)
            errno = failedWith;
        throw;
    }
}

} // namespace pagoro
