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
    if (const int error = ReplaceKeptFile(folder.get(), name, bytes); error != 0) {
        ::unlinkat(folder.get(), name.c_str(), 0);
        throw PageNotKept(error);
    }
}

// How often a file that changes while it is read is read again; the last reading is not read a
// second time.
constexpr int kReadings = 3;

} // namespace

std::optional<AppError> LoadDocument(DocumentBuffer& document, const std::string& path)
{
    const FileDescriptor file = openForReading(path);
    const RedrawPause pause(document);
    for (int reading = 1;; ++reading) {
        // A file that cannot be read has no message of its own: it is one that could not be
        // opened.
        std::optional<std::string> text = ReadWhole(file);
        if (!text)
            throw OpenFailed(path);
        // Its whole bytes are kept before it is loaded, and it is loaded from one reading: the
        // kept bytes are the ones cut.
        if (const std::size_t nul = text->find('\0'); nul != std::string::npos) {
            keepWhole(*text);
            document.Open(text->substr(0, nul));
            return CutAtNul((long long)nul, (long long)(text->size() - nul));
        }
        // The editor may fill itself from the file read a second time and let the first reading
        // go, so that it never holds the page twice. A file that reads as empty is not read
        // again: it may be one whose length says nothing (in /proc), and one that would wait.
        if (reading == kReadings || text->empty()) {
            document.Open(std::move(*text));
            return std::nullopt;
        }
        ReadOnceMore again(file, text->size());
        if (document.Open(std::move(*text), again))
            return std::nullopt;
        // The file changed between the two readings: what the editor holds now may be half of a
        // change, and is no page. The next reading starts from an empty page, so that it is taken
        // whole and checked against the editor's capacity like any other.
        document.Clear();
    }
}

void SaveDocument(const DocumentBuffer& document, const std::string& path)
{
    ReplaceFileContents(path, document.GetText());
}

} // namespace pagoro
