// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

namespace pagoro {

// An open descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }

    // Some file systems report a failed write only when the file is closed.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// Opens without waiting: a FIFO's open would wait for its other end. Once open, the descriptor
// blocks like any other.
FileDescriptor OpenWithoutWaiting(const std::string& name, int flags);
// The same for a name in the folder at.
FileDescriptor OpenWithoutWaiting(int at, const std::string& name, int flags);

// The file's bytes, at most as many as it had when it was opened: files under /proc report 0 and
// then either never end (/proc/self/pagemap) or wait for data (/proc/kmsg). A file cut meanwhile
// gives less. Nothing when a read fails.
std::optional<std::string> ReadWhole(const FileDescriptor& file);

// Writes every byte, from `at` on where it is given, going on after signals that interrupt the
// write. 0 when all are written, else the error number: ENOSPC where the file takes no more.
int WriteAll(int fd, std::string_view bytes, std::optional<off_t> at = std::nullopt);

// Reads to the end, going on after signals, straight into `bytes` behind what it holds. 0 at the
// end, else the error number, with what was read before kept.
int ReadToEnd(int fd, std::string& bytes);

} // namespace pagoro
