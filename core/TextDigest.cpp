// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextDigest.h"

#include <string>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace pagoro {

// Hashes a text with 128-bit XXH3 and pairs the hash with the byte count; whole or cut into any
// slices, the same bytes give equal digests.
TextDigest TextDigest::Of(std::string_view text)
{
    const XXH128_hash_t hash = XXH3_128bits(text.data(), text.size());
    return {text.size(), hash.low64, hash.high64};
}

TextDigest TextDigest::Of(TextSlices& text)
{
    Maker digest;
    for (std::string slice; text.Next(slice);)
        digest.Add(slice);
    return digest.Made();
}

struct TextDigest::Maker::State {
    XXH3_state_t hash;
};

TextDigest::Maker::Maker() : state_(std::make_unique<State>())
{
    XXH3_128bits_reset(&state_->hash);
}

// Defined here, where State is complete, because unique_ptr cannot delete an incomplete type.
TextDigest::Maker::~Maker() = default;

void TextDigest::Maker::Add(std::string_view slice)
{
    XXH3_128bits_update(&state_->hash, slice.data(), slice.size());
    length_ += slice.size();
}

TextDigest TextDigest::Maker::Made() const
{
    // Taking the digest leaves the state unchanged, so more slices may be added afterwards.
    const XXH128_hash_t hash = XXH3_128bits_digest(&state_->hash);
    return {length_, hash.low64, hash.high64};
}

} // namespace pagoro
