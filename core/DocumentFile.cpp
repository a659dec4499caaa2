// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocumentFile.h"

#include "AppError.h"
#include "FileDescriptor.h"
#include "RecoveryFolder.h"
#include "SafeReplace.h"

#include <algorithm>
#include <cerrno>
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

// How often a file that changes while it is read is read again; the last reading is not read a
// second time.
constexpr int kReadings = 3;

} // namespace

void LoadDocument(DocumentBuffer& document, const std::string& path)
{
    const FileDescriptor file = openForReading(path);
    const RedrawPause pause(document);
    for (int reading = 1;; ++reading) {
        // A file that cannot be read has no message of its own: it is one that could not be
        // opened.
        std::optional<std::string> text = ReadWhole(file);
        if (!text)
            throw OpenFailed(path);
        // The editor may fill itself from the file read a second time and let the first reading
        // go, so that it never holds the page twice. A file that reads as empty is not read
        // again: it may be one whose length says nothing (in /proc), and one that would wait.
        if (reading == kReadings || text->empty()) {
            document.Open(std::move(*text));
            return;
        }
        ReadOnceMore again(file, text->size());
        if (document.Open(std::move(*text), again))
            return;
        // The file changed between the two readings: what the editor holds now may be half of a
        // change, and is no page. The next reading starts from an empty page, so that it is taken
        // whole and checked against the editor's capacity like any other.
        document.Clear();
    }
}

void SaveDocument(const DocumentBuffer& document, const std::string& path)
{
    RefuseSaveIntoRecoveryFolder(path);
    ReplaceFileContents(path, document.GetText());
}

} // namespace pagoro
