// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocumentFile.h"

#include "AppError.h"
#include "FileDescriptor.h"
#include "SafeReplace.h"

#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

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

} // namespace

void LoadDocument(DocumentBuffer& document, const std::string& path)
{
    const FileDescriptor file = openForReading(path);
    const RedrawPause pause(document);
    // A file that cannot be read has no message of its own: it is one that could not be opened.
    std::optional<std::string> text = ReadWhole(file);
    if (!text)
        throw OpenFailed(path);
    document.Open(std::move(*text));
}

void SaveDocument(const DocumentBuffer& document, const std::string& path)
{
    ReplaceFileContents(path, document.GetText());
}

} // namespace pagoro
