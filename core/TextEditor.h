// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pagoro {

class PageEncoding;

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

    // Loads a page: replaces the whole text, with the caret at the start and nothing to undo.
    // The editor keeps only the bytes before the first NUL, as it would of a zero-terminated
    // string, and every other byte as given: line breaks are the buffer's business, not the
    // editor's (an editor whose widget cannot hold a lone CR or LF says so). Returns false when
    // the text exceeds the editor's capacity; the old text then stays.
    virtual bool replaceText(std::string text) = 0;

    // Appends a piece as one undo step of its own, leaving the caret at the end of the text,
    // scrolled into view. The first `keep` bytes of the text stay and the piece follows them:
    // `keep` is the length of the text, unless the buffer rewrites its end within the same step.
    // NUL and capacity as for replaceText.
    virtual bool appendText(std::size_t keep, std::string_view piece) = 0;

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
