// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptPages.h"

#include "RecoveryFolder.h"

#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagoro {

// Counts the regular files in the recovery folder that no running program claims and that
// FilesToRemove doesn't select; a folder that can't be opened or listed gives 0.
std::size_t KeptPagesOfEndedPrograms(const std::string& folder, std::time_t now)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const std::set<std::string> running = FindRunningPrograms(fd).keptFiles;
    // On success the listing owns fd and closedir closes it, so only the failed case closes it
    // here.
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return 0;
    }
    std::vector<KeptFile> files;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat status {};
        if (IsRecoveryFileName(entry->d_name) && !running.contains(entry->d_name) &&
            ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode))
            files.push_back({entry->d_name, status.st_mtime});
    }
    ::closedir(listing);
    // The selection must be part of the list, or this unsigned difference wraps: 5 files less 2
    // give 3.
    return files.size() - FilesToRemove(files, now).size();
}

} // namespace pagoro
