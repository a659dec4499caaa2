// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryFolder.h"

#include "AppError.h"
#include "FileDescriptor.h"
#include "RandomName.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagoro {

namespace {

constexpr std::time_t kSecondsPerDay = 24 * 60 * 60;
constexpr int kMaxNumber = 10000;
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr std::string_view kLockPrefix = ".pagoro-";
constexpr std::string_view kLockSuffix = ".lock";
// A lock file before it has its name.
constexpr std::string_view kFreshSuffix = ".neu";
constexpr std::string_view kTemporarySuffix = ".tmp";
// A temporary file whose name tells no lock is taken for left over once untouched this long.
constexpr std::time_t kStaleSeconds = 60;
constexpr int kMaxLinkHops = 40;

// Made one folder at a time, so that every folder this makes is private, not only the last.
bool makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), kFolderMode) == 0)
        return ::chmod(path.c_str(), kFolderMode) == 0; // whatever the umask took away
    struct stat status {};
    return errno == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool makeFoldersAbove(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        struct stat status {};
        const std::string above = folder.substr(0, slash);
        if (::stat(above.c_str(), &status) != 0 && !makeFolder(above))
            return false;
    }
    return true;
}

std::string randomName(std::string_view suffix)
{
    return std::string(kLockPrefix) + RandomHexDigits(64) + std::string(suffix);
}

bool isLockName(std::string_view name)
{
    return name.starts_with(kLockPrefix) && name.ends_with(kLockSuffix);
}

bool isTemporaryName(std::string_view name)
{
    return name.starts_with(kLockPrefix) &&
           (name.ends_with(kTemporarySuffix) || name.ends_with(kFreshSuffix));
}

// ".pagoro-1a2b-3c4d.tmp" is written by the program that holds ".pagoro-1a2b.lock".
std::optional<std::string> lockOfTemporary(std::string_view name)
{
    name.remove_prefix(kLockPrefix.size());
    const std::size_t dash = name.rfind('-');
    if (!name.ends_with(kTemporarySuffix) || dash == std::string_view::npos || dash == 0)
        return std::nullopt;
    return std::string(kLockPrefix) + std::string(name.substr(0, dash)) + std::string(kLockSuffix);
}

// A file made O_EXCL without following links, for the user alone whatever the umask.
int createPrivate(int folder, const std::string& name)
{
    const int fd = ::openat(folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd >= 0 && ::fchmod(fd, kFileMode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(folder, name.c_str(), 0);
        errno = error;
        return -1;
    }
    return fd;
}

// A temporary file goes when it is the user's own and no running program writes it: a kept page's
// by the lock it is named after, a lock file's that is being named by the lock it holds. One whose
// name tells no lock goes once untouched for a while.
// Whether a running program holds the file locked.
bool lockedByAnyone(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

void removeIfLeftOver(int folder, const char* name, const std::set<std::string>& runningLocks,
                      std::time_t now)
{
    struct stat status {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid())
        return;
    if (std::string_view(name).ends_with(kFreshSuffix)) {
        if (!lockedByAnyone(folder, name))
            ::unlinkat(folder, name, 0);
        return;
    }
    const std::optional<std::string> lock = lockOfTemporary(name);
    // A program that started after the running ones were listed holds its lock before it writes
    // its first temporary file: asked again now, its lock tells.
    if (lock ? !runningLocks.contains(*lock) && !lockedByAnyone(folder, lock->c_str())
             : now - status.st_mtime > kStaleSeconds)
        ::unlinkat(folder, name, 0);
}

} // namespace

std::string RecoveryFolderPath(const char* stateHome, const char* home)
{
    std::string base;
    if (stateHome && stateHome[0] == '/')
        base = stateHome;
    else
        base = std::string(home ? home : "") + "/.local/state";
    return base + "/pagoro/Wiederherstellung";
}

std::string RecoveryFolderPath()
{
    return RecoveryFolderPath(std::getenv("XDG_STATE_HOME"), HomeFolder().c_str());
}

// A session started without HOME (a service, a cron job, `env -i`) would otherwise keep pages
// below the root folder.
std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string RecoveryFileName(const std::tm& localTime, int number, std::string_view window)
{
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &localTime);
    std::string name = stamp;
    if (!window.empty())
        name += " " + std::string(window);
    if (number > 1)
        name += " (" + std::to_string(number) + ")";
    return name + ".html";
}

// Read by hand: a std::regex for the same names costs the program's start more than reading the
// whole folder does.
bool IsRecoveryFileName(std::string_view name)
{
    const auto digit = [&] { return !name.empty() && name.front() >= '0' && name.front() <= '9'; };
    const auto digits = [&](int count) {
        for (; count > 0; --count, name.remove_prefix(1))
            if (!digit())
                return false;
        return true;
    };
    const auto literal = [&](std::string_view text) {
        if (!name.starts_with(text))
            return false;
        name.remove_prefix(text.size());
        return true;
    };
    if (!digits(4) || !literal("-") || !digits(2) || !literal("-") || !digits(2) || !literal(" ") ||
        !digits(2) || !literal("-") || !digits(2) || !literal("-") || !digits(2))
        return false;
    if (!literal(" Text"))
        literal(" Fett-Kursiv");
    if (literal(" (")) {
        if (!digit() || name.front() == '0')
            return false;
        while (digit())
            name.remove_prefix(1);
        if (!literal(")"))
            return false;
    }
    return name == ".html";
}

std::vector<std::string> FilesToRemove(std::vector<KeptFile> files, std::time_t now)
{
    std::vector<std::string> removed;
    std::erase_if(files, [&](const KeptFile& file) {
        const bool old = now - file.modified > kKeptDays * kSecondsPerDay;
        if (old)
            removed.push_back(file.name);
        return old;
    });
    // Dated ahead, a file would outlast every real one: it goes first.
    std::sort(files.begin(), files.end(), [now](const KeptFile& a, const KeptFile& b) {
        const bool aAhead = a.modified > now, bAhead = b.modified > now;
        if (aAhead != bAhead)
            return bAhead;
        return a.modified != b.modified ? a.modified > b.modified : a.name > b.name;
    });
    for (std::size_t i = kKeptFiles; i < files.size(); ++i)
        removed.push_back(files[i].name);
    return removed;
}

std::string KeepFailureReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "kein Platz";
    case EACCES:
    case EPERM: return "keine Berechtigung";
    case EROFS: return "Datenträger schreibgeschützt";
    case kUnsafeFolder:
    case ELOOP:
    case ENOTDIR:
    case EEXIST: return "Ordner nicht sicher";
    case kNoAnswer: return "keine Antwort";
    default: return "Schreibfehler";
    }
}

int OpenRecoveryFolder(const std::string& folder)
{
    if (!makeFoldersAbove(folder))
        return -1;
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            errno = kUnsafeFolder;
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
        ::close(fd);
        errno = kUnsafeFolder;
        return -1;
    }
    if ((status.st_mode & 07777) != kFolderMode && ::fchmod(fd, kFolderMode) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool MakeRecoveryFolder(const std::string& folder)
{
    const int fd = OpenRecoveryFolder(folder);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

RunningPrograms FindRunningPrograms(int folder)
{
    RunningPrograms running;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        return running;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (!isLockName(entry->d_name))
            continue;
        const int fd =
            ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                ::unlinkat(folder, entry->d_name, 0); // its program has ended
            } else {
                running.locks.insert(entry->d_name);
                // Only whole lines: a name being added is one of a file just made.
                std::string text;
                ReadToEnd(fd, text);
                for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
                     at = end + 1)
                    running.keptFiles.insert(text.substr(at, end - at));
            }
        }
        ::close(fd);
    }
    ::closedir(listing);
    return running;
}

void TidyRecoveryFolder(const std::string& folder, std::time_t now)
{
    const int fd = OpenRecoveryFolder(folder);
    if (fd < 0)
        return;
    const RunningPrograms running = FindRunningPrograms(fd);
    const int listed = ::dup(fd);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        ::close(fd);
        return;
    }
    std::vector<KeptFile> files;
    while (const dirent* entry = ::readdir(listing)) {
        if (isTemporaryName(entry->d_name)) {
            removeIfLeftOver(fd, entry->d_name, running.locks, now);
            continue;
        }
        struct stat status {};
        if (!IsRecoveryFileName(entry->d_name) || running.keptFiles.contains(entry->d_name) ||
            ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        files.push_back({entry->d_name, status.st_mtime});
        // From now on it ages like any other.
        if (status.st_mtime > now) {
            const timespec times[2] = {{0, UTIME_OMIT}, {now, 0}};
            ::utimensat(fd, entry->d_name, times, AT_SYMLINK_NOFOLLOW);
        }
    }
    ::closedir(listing);
    for (const std::string& name : FilesToRemove(std::move(files), now))
        ::unlinkat(fd, name.c_str(), 0);
    ::close(fd);
}

std::optional<std::string> NameInRecoveryFolder(const std::string& folder, const std::string& path)
{
    struct stat recovery {};
    if (::stat(folder.c_str(), &recovery) != 0)
        return std::nullopt;
    // The save writes where the links end.
    std::string name = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
        if (length < 0 || std::size_t(length) >= target.size())
            break;
        target.resize(std::size_t(length));
        name = target.starts_with('/') ? target : name.substr(0, name.rfind('/') + 1) + target;
    }
    const std::size_t slash = name.rfind('/');
    const std::string above = slash == std::string::npos ? "."
                              : slash == 0               ? "/"
                                                         : name.substr(0, slash);
    struct stat status {};
    if (::stat(above.c_str(), &status) != 0 || status.st_dev != recovery.st_dev ||
        status.st_ino != recovery.st_ino)
        return std::nullopt;
    return name.substr(slash + 1);
}

void RefuseSaveIntoRecoveryFolder(const std::string& path)
{
    if (NameInRecoveryFolder(RecoveryFolderPath(), path))
        throw AppError("Im Ordner Wiederherstellung wird nicht gespeichert: Pagoro räumt ihn "
                       "selbst auf. Bitte einen anderen Ordner wählen");
}

std::string CreateKeptFile(int folder, std::time_t firstKept, std::string_view window)
{
    std::tm local{};
    ::localtime_r(&firstKept, &local);
    for (int number = 1; number <= kMaxNumber; ++number) {
        const std::string name = RecoveryFileName(local, number, window);
        const int fd = createPrivate(folder, name);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

std::string CreateRecoveryFile(const std::string& folder, std::time_t firstKept)
{
    std::tm local{};
    ::localtime_r(&firstKept, &local);
    const int fd = OpenRecoveryFolder(folder);
    if (fd < 0)
        throw CreateFailed(folder + "/" + RecoveryFileName(local));
    const std::string name = CreateKeptFile(fd, firstKept);
    ::close(fd);
    if (name.empty())
        throw CreateFailed(folder + "/" + RecoveryFileName(local));
    return folder + "/" + name;
}

namespace {

// Closes a file written to, its bytes on the disk first. 0 or the error number.
int closeSynced(int fd)
{
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

int WriteNewPrivateFile(int folder, const std::string& name, std::string_view text)
{
    const int fd = createPrivate(folder, name);
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, text);
    const int closed = closeSynced(fd);
    if (error == 0)
        error = closed;
    if (error != 0)
        ::unlinkat(folder, name.c_str(), 0);
    return error;
}

int ReplaceKeptFile(int folder, RecoveryLock& lock, const std::string& name, std::string_view text)
{
    KeptFileReplacement replacement;
    int error = replacement.Begin(folder, lock);
    if (error == 0)
        error = replacement.Write(text);
    return error == 0 ? replacement.Finish(name) : error;
}

KeptFileReplacement::~KeptFileReplacement() { cancel(); }

int KeptFileReplacement::Begin(int folder, RecoveryLock& lock)
{
    if (!lock.Hold(folder))
        return errno;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = lock.TemporaryName();
        fd_ = createPrivate(folder, temporary_);
        if (fd_ >= 0) {
            folder_ = folder;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int KeptFileReplacement::Write(std::string_view piece)
{
    const int error = WriteAll(fd_, piece);
    if (error != 0)
        cancel();
    return error;
}

int KeptFileReplacement::Finish(const std::string& name)
{
    int error = closeSynced(std::exchange(fd_, -1));
    // A rename replaces the name itself: a link there is replaced, never followed.
    if (error == 0 && ::renameat(folder_, temporary_.c_str(), folder_, name.c_str()) != 0)
        error = errno;
    if (error != 0) {
        cancel();
        return error;
    }
    ::fsync(folder_);
    folder_ = -1;
    return 0;
}

void KeptFileReplacement::cancel()
{
    if (folder_ < 0)
        return;
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    ::unlinkat(std::exchange(folder_, -1), temporary_.c_str(), 0);
}

void RecoveryLock::Release()
{
    drop();
    named_.clear();
}

void RecoveryLock::drop()
{
    if (fd_ < 0)
        return;
    ::unlinkat(folder_, name_.c_str(), 0);
    ::close(std::exchange(fd_, -1));
    ::close(folder_);
}

bool RecoveryLock::heldIn(int folder) const
{
    struct stat held {
    }, named{};
    return ::fstat(fd_, &held) == 0 &&
           ::fstatat(folder, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Locked before it gets a lock file's name: no tidying can take it for an ended program's. A
// tidying that came between the making and the locking took it for a killed program's and removed
// it: the next attempt makes another. A lock file that is no longer in the folder (the folder was
// made anew, or a disk mounted over it) protects nothing: its names go to a new one.
bool RecoveryLock::Hold(int folder)
{
    if (fd_ >= 0 && heldIn(folder))
        return true;
    drop();
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        const std::string fresh = randomName(kFreshSuffix);
        const int fd = createPrivate(folder, fresh);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        std::string name = randomName(kLockSuffix);
        if (::flock(fd, LOCK_EX) == 0 &&
            ::renameat2(folder, fresh.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
            fd_ = fd;
            folder_ = ::dup(folder);
            name_ = std::move(name);
            std::string names;
            for (const std::string& named : named_)
                names += named + "\n";
            if (WriteAll(fd_, names) == 0)
                return true;
            drop();
            return false;
        }
        const int error = errno;
        ::close(fd);
        ::unlinkat(folder, fresh.c_str(), 0);
        if (error != ENOENT && error != EEXIST) {
            errno = error;
            return false;
        }
    }
    if (fd_ < 0)
        errno = EEXIST;
    return fd_ >= 0;
}

bool RecoveryLock::Name(int folder, const std::string& keptFile)
{
    if (!Hold(folder))
        return false;
    if (named_.contains(keptFile))
        return true;
    if (WriteAll(fd_, keptFile + "\n") != 0)
        return false;
    named_.insert(keptFile);
    return true;
}

std::string RecoveryLock::TemporaryName() const
{
    return name_.substr(0, name_.size() - kLockSuffix.size()) + "-" + RandomHexDigits(64) +
           std::string(kTemporarySuffix);
}

} // namespace pagoro
