// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Encoding.h"
#include "TextEditor.h"

#include <string>
#include <string_view>

namespace pagoro {

// Lone CR and lone LF bytes become CR LF; everything else, NUL bytes included, is copied.
std::string NormaliseLineBreaks(std::string text);

// The same for a text given a slice at a time: a CR that ends a slice waits for the next one.
class LineBreakNormaliser {
public:
    // Appends the slice, normalised as far as it can be, to out.
    void Add(std::string_view text, std::string& out);
    // After the last slice.
    void End(std::string& out);

private:
    bool crBefore_ = false;
};

// The text of one multi-line editor and what the program does with it. The buffer keeps no copy:
// every operation starts from what the editor holds, the user's typing included, and appends
// always go to the end of the text, wherever the caret is.
//
// A page's text is in the page's own encoding, which the buffer keeps and its editor converts by;
// pieces are Windows-1252 and are converted as they are appended. Any other text (a composer's) is
// Windows-1252 throughout.
class DocumentBuffer {
public:
    enum class Kind { Text, Page };

    explicit DocumentBuffer(TextEditor& editor, Kind kind = Kind::Text);
    DocumentBuffer(const DocumentBuffer&) = delete;
    DocumentBuffer& operator=(const DocumentBuffer&) = delete;

    // The bytes as they are saved, in the page's encoding: a UTF-16 page's in UTF-16.
    std::string GetText() const;
    // The same in slices of about that size, valid while the text is unchanged.
    std::unique_ptr<TextSlices> GetTextInSlices(std::size_t size) const;
    // The encoding the editor holds the text in; a UTF-16 page is held as UTF-8.
    Encoding GetEncoding() const { return encoding_.Get(); }
    // The longest text the editor takes, in bytes.
    std::size_t Capacity() const { return editor_.capacity(); }

    // An opened file's bytes: the encoding is decided from them, then they replace the text as
    // SetText does. Throws BufferFull, with text and encoding unchanged.
    void Open(std::string text);
    // The same, for a text that the editor may instead fill itself from again, the same bytes
    // read once more a slice at a time (a file read a second time), so that it need not hold them
    // twice. Returns false when those were not the same bytes (the file changed in between): the
    // editor then holds what was read the second time, and the text should be opened again.
    bool Open(std::string text, TextSlices& again);

    // Normalises the line breaks and loads the text into the editor, unless it equals the current
    // one; the bytes are in the page's encoding. Throws BufferFull when the editor refuses the
    // text.
    void SetText(std::string text);

    // Each append is one undo step in the editor.
    // The current text, the piece and a line break, normalised. Throws BufferFull.
    void AppendLine(std::string_view piece);
    // The current text and the piece, normalised. Throws BufferFull.
    void AppendInline(std::string_view piece);
    // The current text and the piece, handed to the editor as they are: lone CR and LF bytes in
    // the text stay. An editor's refusal is silent.
    void AppendRaw(std::string_view piece);

    // An empty text; a page is Windows-1252 again, and a new page with no file.
    void Clear();

    // The file the page was last opened from or saved to; empty for a new page.
    const std::string& File() const { return file_; }
    void SetFile(std::string path) { file_ = std::move(path); }

    void SuspendRedraw() { editor_.suspendRedraw(); }
    void ResumeRedraw() { editor_.resumeRedraw(); }

private:
    bool load(std::string text, TextSlices* again);
    std::string asHeld(std::string_view piece) const;
    bool appendNormalised(std::string_view piece, std::string_view tail = {});
    void followDeclaration();

    TextEditor& editor_;
    const Kind kind_;
    PageEncoding encoding_;
    std::string file_;
};

} // namespace pagoro
