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

} // namespace pagoro
