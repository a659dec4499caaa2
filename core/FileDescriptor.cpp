// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDescriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace pagoro {

FileDescriptor OpenWithoutWaiting(const std::string& name, int flags)
{
    return OpenWithoutWaiting(AT_FDCWD, name, flags);
}

FileDescriptor OpenWithoutWaiting(int at, const std::string& name, int flags)
{
    FileDescriptor file(::openat(at, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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

} // namespace pagoro
