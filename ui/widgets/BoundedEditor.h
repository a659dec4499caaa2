// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextEditor.h"

#include <cstddef>

namespace pagoro {

// A text editor that refuses a text longer than its capacity, in bytes.
class BoundedEditor : public TextEditor {
public:
    // The largest text that an editor accepts unless told otherwise.
    static constexpr std::size_t kDefaultCapacity = std::size_t(512) << 20;

    std::size_t capacity() const override { return capacity_; }
    void setCapacity(std::size_t bytes) { capacity_ = bytes; }

private:
    std::size_t capacity_ = kDefaultCapacity;
};

} // namespace pagoro
