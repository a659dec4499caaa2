// SPDX-License-Identifier: GPL-3.0-or-later
// Line-break normalisation and SetText against a byte-by-byte model of the rules.
#include "DocumentBuffer.h"
#include "FuzzModel.h"
#include "MemoryEditor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string BeforeFirstNul(const std::string& text) { return text.substr(0, text.find('\0')); }

} // namespace

// The input is the editor's starting text (which may hold lone line breaks, as typed text in
// the model editor can), a 0xFF byte, then the text handed to SetText.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\xff');
    const std::string start = split == std::string::npos ? std::string() : input.substr(0, split);
    const std::string text = split == std::string::npos ? input : input.substr(split + 1);

    const std::string normalised = ModelNormalise(text);
    FUZZ_CHECK(pagoro::NormaliseLineBreaks(text) == normalised);

    MemoryEditor editor(std::size_t(1) << 30);
    editor.type(start);
    pagoro::DocumentBuffer buffer(editor);
    buffer.SetText(text);
    const bool unchanged = normalised == start;
    FUZZ_CHECK(editor.replacements == (unchanged ? 0 : 1));
    FUZZ_CHECK(buffer.GetText() == (unchanged ? start : BeforeFirstNul(normalised)));

    // The same text again changes nothing, unless a NUL cut it short.
    buffer.SetText(text);
    const bool cut = normalised.find('\0') != std::string::npos;
    FUZZ_CHECK(editor.replacements == (unchanged ? 0 : 1 + (cut ? 1 : 0)));
    return 0;
}
