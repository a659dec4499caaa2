// SPDX-License-Identifier: GPL-3.0-or-later
// Line-break normalisation and SetText against a byte-by-byte model of the rules.
#include "DocumentBuffer.h"
#include "FuzzModel.h"
#include "MemoryEditor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
    // In slices of any size, as a file is read a second time.
    const std::size_t sliceSize = 1 + start.size() % 7;
    {
        pagoro::LineBreakNormaliser normaliser;
        std::string out;
        for (std::size_t at = 0; at < text.size(); at += sliceSize)
            normaliser.Add(std::string_view(text).substr(at, sliceSize), out);
        normaliser.End(out);
        FUZZ_CHECK(out == normalised);
    }
    // A page opened from its bytes read once more keeps what the bytes read once give, and is
    // told apart when the second reading gives other bytes (the starting text, here). A UTF-16
    // page is converted before it is normalised, and read once.
    const bool utf16 = pagoro::FileFormOf(text) != pagoro::FileForm::AsHeld;
    for (const bool same : {true, false}) {
        if (utf16)
            break;
        MemoryEditor once, twice;
        twice.readsAgain = true;
        pagoro::DocumentBuffer first(once, pagoro::DocumentBuffer::Kind::Page);
        pagoro::DocumentBuffer second(twice, pagoro::DocumentBuffer::Kind::Page);
        first.Open(text);
        const std::string& again = same ? text : start;
        struct Slices : pagoro::TextSlices {
            Slices(std::string_view text, std::size_t size) : text(text), size(size) {}
            bool Next(std::string& slice) override
            {
                slice.assign(text.substr(0, size));
                text.remove_prefix(slice.size());
                return !slice.empty();
            }
            std::string_view text;
            std::size_t size;
        } slices(again, sliceSize);
        const bool intact = second.Open(text, slices);
        const std::string wanted = BeforeFirstNul(normalised);
        // An empty text is the empty page already: nothing is read again.
        if (text.empty()) {
            FUZZ_CHECK(intact && twice.text().empty());
            continue;
        }
        FUZZ_CHECK(intact == (BeforeFirstNul(ModelNormalise(again)) == wanted));
        FUZZ_CHECK(once.text() == wanted);
        FUZZ_CHECK(twice.text() == BeforeFirstNul(ModelNormalise(again)));
        FUZZ_CHECK(first.GetEncoding() == second.GetEncoding());
    }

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
