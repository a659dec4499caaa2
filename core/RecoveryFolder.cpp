// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryFolder.h"

#include "AppError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagoro {

namespace {

constexpr std::time_t kSecondsPerDay = 24 * 60 * 60;
constexpr int kMaxNumber = 10000;

// Made one folder at a time, so that every folder this makes is private, not only the last.
bool makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return ::chmod(path.c_str(), 0700) == 0; // whatever the umask took away
    struct stat status {};
    return errno == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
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
    return RecoveryFolderPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::string RecoveryFileName(const std::tm& localTime, int number)
{
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &localTime);
    if (number <= 1)
        return std::string(stamp) + ".html";
    return std::string(stamp) + " (" + std::to_string(number) + ").html";
}

bool IsRecoveryFileName(std::string_view name)
{
    static const std::regex pattern(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d( \([1-9]\d*\))?\.html)");
    return std::regex_match(name.begin(), name.end(), pattern);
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
    std::sort(files.begin(), files.end(), [](const KeptFile& a, const KeptFile& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.name > b.name;
    });
    for (std::size_t i = kKeptFiles; i < files.size(); ++i)
        removed.push_back(files[i].name);
    return removed;
}

bool MakeRecoveryFolder(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        struct stat status {};
        const std::string above = folder.substr(0, slash);
        if (::stat(above.c_str(), &status) != 0 && !makeFolder(above))
            return false;
    }
    return makeFolder(folder);
}

void TidyRecoveryFolder(const std::string& folder, std::time_t now)
{
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    std::vector<KeptFile> files;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat status {};
        if (IsRecoveryFileName(entry->d_name) &&
            ::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode))
            files.push_back({entry->d_name, status.st_mtime});
    }
    for (const std::string& name : FilesToRemove(std::move(files), now))
        ::unlinkat(::dirfd(listing), name.c_str(), 0);
    ::closedir(listing);
}

std::string CreateRecoveryFile(const std::string& folder, std::time_t firstKept)
{
    std::tm local{};
    ::localtime_r(&firstKept, &local);
    for (int number = 1; number <= kMaxNumber; ++number) {
        const std::string path = folder + "/" + RecoveryFileName(local, number);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const bool private_ = ::fchmod(fd, 0600) == 0;
            ::close(fd);
            if (private_)
                return path;
            ::unlink(path.c_str());
            throw CreateFailed(path);
        }
        if (errno != EEXIST)
            throw CreateFailed(path);
    }
    throw CreateFailed(folder + "/" + RecoveryFileName(local));
}

} // namespace pagoro
