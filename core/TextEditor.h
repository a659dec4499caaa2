// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace pagoro {

class PageEncoding;

// The text's bytes read a slice at a time, so that no copy of a whole long text is needed: the
// slices, in order, are the bytes text() gives. Valid while the text does not change.
class TextSlices {
public:
    virtual ~TextSlices() = default;
    // Replaces slice by the next slice of about the size asked for; false at the end.
    virtual bool Next(std::string& slice) = 0;
};

// What a document buffer needs of the multi-line editor that holds its text.
// Text is bytes with CR LF line breaks: of the Windows-1252 code page, or of a page's own
// encoding where the editor reads one.
class TextEditor {
public:
    virtual ~TextEditor() = default;

    // The whole text, every byte as held, in order. Valid until the next change of the text or
    // until the program next waits for events: an editor may hold no copy of its own between.
    virtual const std::string& text() const = 0;
    // The same, handed over: the editor keeps no copy of it.
    virtual std::string takeText() const { return text(); }
    // The same in slices of about that size; an editor that holds the bytes gives them at once.
    virtual std::unique_ptr<TextSlices> slices(std::size_t size) const
    {
        static_cast<void>(size);
        class Whole : public TextSlices {
        public:
            explicit Whole(std::string text) : text_(std::move(text)) {}
            bool Next(std::string& slice) override
            {
                slice = std::exchange(text_, {});
                return std::exchange(more_, false) && !slice.empty();
            }

        private:
            std::string text_;
            bool more_ = true;
        };
        return std::make_unique<Whole>(takeText());
    }

    // Loads a page: replaces the whole text, with the caret at the start and nothing to undo.
    // The editor keeps only the bytes before the first NUL, as it would of a zero-terminated
    // string, and every other byte as given: line breaks are the buffer's business, not the
    // editor's (an editor whose widget cannot hold a lone CR or LF says so). Returns false when
    // the text exceeds the editor's capacity; the old text then stays.
    virtual bool replaceText(std::string text) = 0;
    // The same, where again gives the same bytes once more a slice at a time: the editor may look
    // at the text whole, let it go and fill itself from those, so as not to hold the text twice.
    // By default the text is taken as given.
    virtual bool loadText(std::string text, TextSlices& again);

    // Appends a piece as one undo step of its own, leaving the caret at the end of the text,
    // scrolled into view. The first `keep` bytes of the text stay and the piece follows them:
    // `keep` is the length of the text, unless the buffer rewrites its end within the same step.
    // NUL and capacity as for replaceText.
    virtual bool appendText(std::size_t keep, std::string_view piece) = 0;

    // The longest text it takes, in bytes.
    virtual std::size_t capacity() const { return std::numeric_limits<std::size_t>::max(); }

    // Empties the editor; never refused.
    virtual void clear() = 0;

    // Nothing is drawn between the two calls; resuming draws once.
    virtual void suspendRedraw() = 0;
    virtual void resumeRedraw() = 0;

    // The page's encoding, kept by its document: from then on the editor shows its bytes as
    // characters of that encoding and writes what is typed in it. An editor whose user may change
    // the page's declaration lets the encoding follow it (PageEncoding::Follow) before it reads or
    // writes; the text as shown stays. An editor that never holds a page ignores it.
    virtual void readEncodingFrom(PageEncoding& encoding) { static_cast<void>(encoding); }
};

} // namespace pagoro
