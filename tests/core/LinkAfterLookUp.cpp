// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into documentfile_saver: right after the save has looked at $PAGORO_PLANT_AT and found
// no link there, a link to $PAGORO_PLANT_TARGET takes that name, as another user racing the save
// in a shared folder would put it.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" ssize_t readlink(const char* path, char* buffer, size_t size)
{
    using Readlink = ssize_t (*)(const char*, char*, size_t);
    static const auto next = reinterpret_cast<Readlink>(::dlsym(RTLD_NEXT, "readlink"));
    const ssize_t length = next(path, buffer, size);
    const char* at = std::getenv("PAGORO_PLANT_AT");
    const char* target = std::getenv("PAGORO_PLANT_TARGET");
    if (length < 0 && at && target && std::strcmp(path, at) == 0) {
        const int error = errno;
        ::unlink(at);
        [[maybe_unused]] const int planted = ::symlink(target, at);
        errno = error;
    }
    return length;
}
