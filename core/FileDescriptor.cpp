// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDescriptor.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace pagoro {

// Opens files without blocking on the open and reads or writes them completely, hiding short
// transfers and interrupted calls from the caller. The overload here resolves names against the
// current folder and passes on to the one that takes a folder. Reading and writing loop until the
// bytes are through, and failures come back as values: an empty optional or an error number.
FileDescriptor OpenWithoutWaiting(const std::string& name, int flags)
{
    return OpenWithoutWaiting(AT_FDCWD, name, flags);
}

FileDescriptor OpenWithoutWaiting(int at, const std::string& name, int flags)
{
    FileDescriptor file(::openat(at, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The flag is needed for the open alone, and goes even when the caller had it in `flags`.
    if (file)
        ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

std::optional<std::string> ReadWhole(const FileDescriptor& file)
{
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return std::nullopt;
    std::string text(std::size_t(status.st_size), '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        // pread takes its own offset, so the descriptor's position neither matters nor moves.
        const ssize_t got =
            ::pread(file.get(), text.data() + have, text.size() - have, off_t(have));
        if (got > 0)
            have += std::size_t(got);
        else if (got == 0)
            break;
        else if (errno != EINTR)
            return std::nullopt;
    }
    text.resize(have);
    return text;
}

int WriteAll(int fd, std::string_view bytes, std::optional<off_t> at)
{
    while (!bytes.empty()) {
        const ssize_t written = at ? ::pwrite(fd, bytes.data(), bytes.size(), *at)
                                   : ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(std::size_t(written));
            if (at)
                *at += written;
        } else if (written == 0) {
            // A count of 0 sets no errno, and trying again could loop forever.
            return ENOSPC;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int ReadToEnd(int fd, std::string& bytes)
{
    std::size_t used = bytes.size();
    for (;;) {
        // True on the first pass too: an empty string grows to 4096 bytes, a full one of 4096 to
        // 8192.
        if (used == bytes.size())
            bytes.resize(std::max<std::size_t>(2 * used, 1 << 12));
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got > 0) {
            used += std::size_t(got);
        } else if (got == 0 || errno != EINTR) {
            const int error = got == 0 ? 0 : errno;
            bytes.resize(used);
            return error;
        }
    }
}

} // namespace pagoro
