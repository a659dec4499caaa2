// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocumentFile.h"

#include "AppError.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagoro {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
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

class RedrawPause {
public:
    explicit RedrawPause(DocumentBuffer& document) : document_(document)
    {
        document_.SuspendRedraw();
    }
    RedrawPause(const RedrawPause&) = delete;
    RedrawPause& operator=(const RedrawPause&) = delete;
    ~RedrawPause() { document_.ResumeRedraw(); }

private:
    DocumentBuffer& document_;
};

// Removes a temporary file unless it has been renamed into place.
class RemovalGuard {
public:
    explicit RemovalGuard(std::string name) : name_(std::move(name)) {}
    RemovalGuard(const RemovalGuard&) = delete;
    RemovalGuard& operator=(const RemovalGuard&) = delete;
    ~RemovalGuard()
    {
        if (!name_.empty())
            ::unlink(name_.c_str());
    }

    void release() { name_.clear(); }

private:
    std::string name_;
};

constexpr int MaxLinkHops = 40;

// Opening a FIFO waits for its other end unless O_NONBLOCK is given; once open, the descriptor
// should block like any other.
FileDescriptor openWithoutWaiting(const std::string& name, int flags)
{
    FileDescriptor file(::open(name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file)
        ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

bool isRegularFile(const FileDescriptor& file)
{
    struct stat status {};
    return ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode);
}

// Only regular files are read: a FIFO or a device may never reach its end.
FileDescriptor openForReading(const std::string& path)
{
    FileDescriptor file = openWithoutWaiting(path, O_RDONLY);
    if (!file || !isRegularFile(file))
        throw OpenFailed(path);
    return file;
}

// A file that cannot be read has no message of its own: it is one that could not be opened.
std::string readAll(const FileDescriptor& file, const std::string& path)
{
    std::string text;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got > 0)
            text.append(chunk, std::size_t(got));
        else if (got == 0)
            return text;
        else if (errno != EINTR)
            throw OpenFailed(path);
    }
}

void writeAll(const FileDescriptor& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written > 0)
            bytes.remove_prefix(std::size_t(written));
        else if (written == 0 || errno != EINTR)
            throw WriteFailed();
    }
}

std::string directoryOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::optional<std::string> linkTarget(const std::string& name)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    if (length < 0)
        return std::nullopt;
    target.resize(std::size_t(length));
    return target;
}

// The name of the file that the path's links end at, which need not exist yet. Saving replaces
// that file and leaves the links as they are.
std::string followLinks(const std::string& path)
{
    std::string name = path;
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        const std::optional<std::string> target = linkTarget(name);
        if (!target)
            return name;
        name = target->starts_with('/') ? *target : directoryOf(name) + *target;
    }
    throw CreateFailed(path);
}

// The file to be replaced, opened for writing without truncating it, so that a file the user may
// not write is refused before anything changes. No descriptor when there is no such file yet.
FileDescriptor openExisting(const std::string& target, const std::string& path)
{
    if (target.empty() || target.ends_with('/')) // a folder's name, no file's
        throw CreateFailed(path);
    FileDescriptor file = openWithoutWaiting(target, O_WRONLY);
    if (!file && errno != ENOENT)
        throw CreateFailed(path);
    return file;
}

std::string randomSuffix()
{
    static std::random_device source;
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, source(), 16).ptr;
    return std::string(digits, end);
}

// Mode 0666 lets the umask and the folder's default ACL decide, as for any new file.
FileDescriptor createTemporary(const std::string& directory, std::string& name)
{
    for (;;) {
        name = directory + ".pagoro-" + randomSuffix() + ".tmp";
        FileDescriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file || errno != EEXIST)
            return file;
    }
}

void takeOwnerAndMode(const FileDescriptor& file, const FileDescriptor& existing,
                      const std::string& path)
{
    struct stat old {};
    if (::fstat(existing.get(), &old) != 0)
        throw CreateFailed(path);
    // Only root may give a file to another user. Anyone else keeps the old group where they may,
    // and otherwise the file becomes theirs, as a newly created one would.
    [[maybe_unused]] const bool ownerKept = ::fchown(file.get(), old.st_uid, old.st_gid) == 0 ||
                                            ::fchown(file.get(), uid_t(-1), old.st_gid) == 0;
    if (::fchmod(file.get(), old.st_mode & 07777) != 0)
        throw CreateFailed(path);
}

// The rename itself is made durable. The new text is in place by then, so a failure here is not
// reported: it could not bring the old file back.
void syncDirectory(const std::string& directory)
{
    const FileDescriptor folder(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
}

bool refusedByFolder(int error) { return error == EACCES || error == EPERM; }

// Writes the text to a new file beside the target and renames it over the target. Returns false,
// with nothing changed, when the folder refuses the new file or the rename.
bool replaceWhole(const std::string& target, const FileDescriptor& existing, std::string_view text,
                  const std::string& path)
{
    const std::string directory = directoryOf(target);
    std::string temporaryName;
    FileDescriptor file = createTemporary(directory, temporaryName);
    if (!file) {
        if (refusedByFolder(errno))
            return false;
        throw CreateFailed(path);
    }
    RemovalGuard removal(temporaryName);
    writeAll(file, text);
    // Only now: a write by anyone but root clears the set-user-ID and set-group-ID bits.
    if (existing)
        takeOwnerAndMode(file, existing, path);
    if (::fsync(file.get()) != 0 || !file.close())
        throw WriteFailed();
    if (::rename(temporaryName.c_str(), target.c_str()) != 0) {
        if (refusedByFolder(errno))
            return false;
        throw CreateFailed(path);
    }
    removal.release();
    syncDirectory(directory);
    return true;
}

void writeInPlace(FileDescriptor& file, std::string_view text)
{
    writeAll(file, text);
    if (!file.close())
        throw WriteFailed();
}

} // namespace

void LoadDocument(DocumentBuffer& document, const std::string& path)
{
    const FileDescriptor file = openForReading(path);
    const RedrawPause pause(document);
    document.SetText(readAll(file, path));
}

void SaveDocument(const DocumentBuffer& document, const std::string& path)
{
    WriteDocumentFile(path, document.GetText());
}

void WriteDocumentFile(const std::string& path, std::string_view text)
{
    const std::string target = followLinks(path);
    FileDescriptor existing = openExisting(target, path);
    if (existing && !isRegularFile(existing)) { // a device or a FIFO cannot be replaced
        writeInPlace(existing, text);
        return;
    }
    if (replaceWhole(target, existing, text, path))
        return;
    // The folder takes no new file, but the old one may be written. Once it is emptied, a failed
    // write cannot be undone.
    if (!existing || ::ftruncate(existing.get(), 0) != 0)
        throw CreateFailed(path);
    writeInPlace(existing, text);
}

} // namespace pagoro
