// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file that another program writes while this one reads it. Include in one source file of a
// test program: it puts its own pread in front of the C library's, the program's reads included.

#include <QFile>
#include <QScopeGuard>
#include <QString>

#include <cerrno>
#include <functional>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Before every read of the file, from the second reading from its start on, `change` may rewrite
// it or set `failing`, which makes every read of it fail from then on. Readings are counted from 1.
struct ChangingFile {
    using Change = std::function<void(int reading, off_t offset)>;

    ino_t inode = 0;
    int readings = 0;
    bool failing = false;
    Change change;

    // Follows the file at path until the returned guard goes.
    static auto Follow(const QString& path, Change change);
};

inline ChangingFile changing;

inline auto ChangingFile::Follow(const QString& path, Change change)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    changing = {status.st_ino, 0, false, std::move(change)};
    return qScopeGuard([] { changing = {}; });
}

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    static const auto next = reinterpret_cast<Pread>(::dlsym(RTLD_NEXT, "pread"));
    struct stat status {};
    if (changing.change && ::fstat(fd, &status) == 0 && status.st_ino == changing.inode) {
        if (offset == 0)
            ++changing.readings;
        if (changing.readings > 1)
            changing.change(changing.readings, offset);
        if (changing.failing) {
            errno = EIO;
            return -1;
        }
    }
    return next(fd, buffer, size, offset);
}
