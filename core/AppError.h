// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace pagoro {

// A failure the user is told about. The message is the German text of the error box (UTF-8),
// without the period that the box adds.
class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The editor refused a text longer than it can hold.
AppError BufferFull();
// A single-line field refused a text longer than it can hold.
AppError FieldFull(long long capacity);

// A file was loaded up to its first NUL: `shown` bytes before it, `rest` bytes from it on.
AppError CutAtNul(long long shown, long long rest);

// A document file could not be opened for reading.
AppError OpenFailed(const std::string& path);
// A document file could not be created or replaced.
AppError CreateFailed(const std::string& path);
// Not all of a document's bytes reached its file.
AppError WriteFailed();

// The system refused to make a folder or volume the current directory; code is the system's
// error number in the program's own numbering (2 not found, 3 bad name, 5 access denied ...).
AppError DirectoryChangeFailed(int code);

// The user's browser could not be started.
AppError BrowserFailed();

// A system error the program has no code of its own for, by its number.
AppError IoError(int systemError);

} // namespace pagoro
