// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextEditor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace pagoro {

// What a text's bytes are told apart by, instead of a copy of them.
struct TextDigest {
    std::size_t length = 0;
    std::uint64_t low = 0, high = 0;

    static TextDigest Of(std::string_view text);
    static TextDigest Of(TextSlices& text);
    bool operator==(const TextDigest&) const = default;

    // The digest of a text made a slice at a time.
    class Maker {
    public:
        Maker();
        ~Maker();
        Maker(const Maker&) = delete;
        Maker& operator=(const Maker&) = delete;

        void Add(std::string_view slice);
        TextDigest Made() const;

    private:
        struct State;
        std::unique_ptr<State> state_;
        std::size_t length_ = 0;
    };
};

} // namespace pagoro
