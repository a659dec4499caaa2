// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into documentfile_saver: the first fallocate fails with EINTR, as a signal makes it do
// on FUSE and network file systems, and leaves a mark at $PAGORO_INTERRUPTED_MARK. Every later call
// goes through.
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

int interruptFirst(int fd, int mode, off_t offset, off_t length, const char* name)
{
    static bool interrupted = false;
    if (!interrupted) {
        interrupted = true;
        if (const char* mark = std::getenv("PAGORO_INTERRUPTED_MARK"))
            ::close(::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        errno = EINTR;
        return -1;
    }
    using Fallocate = int (*)(int, int, off_t, off_t);
    return reinterpret_cast<Fallocate>(::dlsym(RTLD_NEXT, name))(fd, mode, offset, length);
}

} // namespace

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length)
{
    return interruptFirst(fd, mode, offset, length, "fallocate");
}

extern "C" int fallocate64(int fd, int mode, off_t offset, off_t length)
{
    return interruptFirst(fd, mode, offset, length, "fallocate64");
}
