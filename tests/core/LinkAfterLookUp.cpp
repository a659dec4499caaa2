// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into documentfile_saver: right after the save has looked at $PAGORO_PLANT_AT and found
// no link there, a link to $PAGORO_PLANT_TARGET takes that name, as another user racing the save
// in a shared folder would put it. The save looks through its folder's descriptor.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The path of name in the folder at, as the kernel names that folder.
std::string pathOf(int at, const char* name)
{
    if (at == AT_FDCWD || name[0] == '/')
        return name;
    char folder[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(at);
    const ssize_t length = ::readlink(self.c_str(), folder, sizeof folder);
    return length < 0 ? std::string() : std::string(folder, std::size_t(length)) + "/" + name;
}

} // namespace

extern "C" ssize_t readlinkat(int at, const char* path, char* buffer, size_t size)
{
    using Readlinkat = ssize_t (*)(int, const char*, char*, size_t);
    static const auto next = reinterpret_cast<Readlinkat>(::dlsym(RTLD_NEXT, "readlinkat"));
    const ssize_t length = next(at, path, buffer, size);
    const char* plantAt = std::getenv("PAGORO_PLANT_AT");
    const char* target = std::getenv("PAGORO_PLANT_TARGET");
    if (length < 0 && plantAt && target) {
        const int error = errno;
        if (pathOf(at, path) == plantAt) {
            ::unlink(plantAt);
            [[maybe_unused]] const int planted = ::symlink(target, plantAt);
        }
        errno = error;
    }
    return length;
}
