// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocumentFile.h"

#include "AppError.h"
#include "FileDescriptor.h"
#include "PageRecovery.h"
#include "RecoveryFolder.h"
#include "SafeReplace.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagoro {

namespace {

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

bool isRegularFile(const FileDescriptor& file)
{
    struct stat status {};
    return ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode);
}

// Only regular files are read: a FIFO or a device may never reach its end.
FileDescriptor openForReading(const std::string& path)
{
    FileDescriptor file = OpenWithoutWaiting(path, O_RDONLY);
    if (!file || !isRegularFile(file))
        throw OpenFailed(path);
    return file;
}

// A file read once more from its start, a slice at a time, up to one byte past the length it had:
// enough to tell that it grew. A failed read ends it early.
class ReadOnceMore : public TextSlices {
public:
    ReadOnceMore(const FileDescriptor& file, std::size_t length) : file_(file), end_(length + 1) {}

    bool Next(std::string& slice) override
    {
        slice.resize(std::min(kSecondReadingSlice, end_ - at_));
        while (!slice.empty()) {
            const ssize_t got = ::pread(file_.get(), slice.data(), slice.size(), off_t(at_));
            if (got >= 0) {
                slice.resize(std::size_t(got));
                break;
            }
            if (errno != EINTR)
                slice.clear();
        }
        at_ += slice.size();
        return !slice.empty();
    }

private:
    const FileDescriptor& file_;
    const std::size_t end_;
    std::size_t at_ = 0;
};

// A file that is loaded only up to a NUL goes whole to the recovery folder first, so that a save
// over it loses nothing. Throws PageNotKept when it cannot be kept: then it is not loaded.
void keepWhole(std::string_view bytes)
{
    const FileDescriptor folder(OpenRecoveryFolder(RecoveryFolderPath()));
    if (!folder)
        throw PageNotKept(errno);
    const std::string name = CreateKeptFile(folder.get(), std::time(nullptr));
    if (name.empty())
        throw PageNotKept(errno);
    // A lock of its own while the copy is written: the copy's temporary file is then nobody's
    // left-over.
    RecoveryLock lock;
    if (const int error = ReplaceKeptFile(folder.get(), lock, name, bytes); error != 0) {
        ::unlinkat(folder.get(), name.c_str(), 0);
        throw PageNotKept(error);
    }
}

// A file that reports no size (under /proc) is read to its end, as far as the editor takes it. One
// that would wait for more (/proc/kmsg) ends where it has nothing now. Nothing when a read fails.
std::optional<std::string> readToEnd(const FileDescriptor& file, std::size_t capacity)
{
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) | O_NONBLOCK);
    std::string text;
    for (;;) {
        const std::size_t have = text.size();
        text.resize(have + kSecondReadingSlice);
        const ssize_t got = ::read(file.get(), text.data() + have, kSecondReadingSlice);
        text.resize(have + std::size_t(std::max<ssize_t>(got, 0)));
        if (text.size() > capacity)
            throw BufferFull();
        if (got == 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
            return text;
        if (got < 0 && errno != EINTR)
            return std::nullopt;
    }
}

// Where a UTF-16 text has its first NUL character, in bytes.
std::size_t utf16Nul(std::string_view text)
{
    for (std::size_t at = 0; at + 1 < text.size(); at += 2)
        if (text[at] == '\0' && text[at + 1] == '\0')
            return at;
    return std::string_view::npos;
}

// How often a file that changes while it is read is read again; the last reading is not read a
// second time.
constexpr int kReadings = 3;

std::optional<AppError> load(DocumentBuffer& document, const std::string& path)
{
    const FileDescriptor file = openForReading(path);
    // The size decides before a byte is read, at every reading: a file that grew meanwhile is
    // not read beyond the editor's capacity either.
    const auto sizeOf = [&] {
        struct stat status {};
        if (::fstat(file.get(), &status) != 0)
            throw OpenFailed(path);
        if (std::size_t(status.st_size) > document.Capacity())
            throw BufferFull();
        return status.st_size;
    };
    const bool sized = sizeOf() > 0;
    const RedrawPause pause(document);
    for (int reading = 1;; ++reading) {
        if (reading > 1 && sized)
            sizeOf();
        // A file that cannot be read has no message of its own: it is one that could not be
        // opened.
        std::optional<std::string> text =
            sized ? ReadWhole(file) : readToEnd(file, document.Capacity());
        if (!text)
            throw OpenFailed(path);
        const bool utf16 = FileFormOf(*text) != FileForm::AsHeld;
        // Its whole bytes are kept before it is loaded: they are what a save would cut.
        std::optional<AppError> cut;
        if (const std::size_t nul = utf16 ? utf16Nul(*text) : text->find('\0');
            nul != std::string::npos) {
            keepWhole(*text);
            cut = CutAtNul((long long)nul, (long long)(text->size() - nul));
        }
        // The editor may fill itself from the file read a second time and let the first reading
        // go, so that it never holds the page twice. A file that reports no size is not read
        // again: it may give other bytes each time, or wait. A UTF-16 page is converted whole
        // before the editor takes it.
        if (reading == kReadings || text->empty() || !sized || utf16) {
            document.Open(std::move(*text));
            return cut;
        }
        ReadOnceMore again(file, text->size());
        if (document.Open(std::move(*text), again))
            return cut;
        // The file changed between the two readings: what the editor holds now may be half of a
        // change, and is no page. The next reading starts from an empty page, so that it is taken
        // whole and checked against the editor's capacity like any other.
        document.Clear();
    }
}

} // namespace

std::optional<AppError> LoadDocument(DocumentBuffer& document, const std::string& path)
{
    std::optional<AppError> cut = load(document, path);
    document.SetFile(path);
    return cut;
}

void SaveDocument(DocumentBuffer& document, const std::string& path)
{
    RefuseSaveIntoRecoveryFolder(path);
    ReplaceFileContents(path, document.GetText());
    document.SetFile(path);
}

} // namespace pagoro
