// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextEditor.h"

#include <string>
#include <string_view>

namespace pagoro {

// Lone CR and lone LF bytes become CR LF; everything else, NUL bytes included, is copied.
std::string NormaliseLineBreaks(std::string text);

// The text of one multi-line editor and what the program does with it. The buffer keeps no copy:
// every operation starts from what the editor holds, the user's typing included, and appends
// always go to the end of the text, wherever the caret is.
class DocumentBuffer {
public:
    explicit DocumentBuffer(TextEditor& editor) : editor_(editor) {}

    std::string GetText() const { return editor_.text(); }

    // Normalises the line breaks and loads the text into the editor, unless it equals the current
    // one. Throws BufferFull when the editor refuses the text.
    void SetText(std::string text);

    // Each append is one undo step in the editor.
    // The current text, the piece and a line break, normalised. Throws BufferFull.
    void AppendLine(std::string_view piece);
    // The current text and the piece, normalised. Throws BufferFull.
    void AppendInline(std::string_view piece);
    // The current text and the piece, handed to the editor as they are: lone CR and LF bytes in
    // the text stay. An editor's refusal is silent.
    void AppendRaw(std::string_view piece);

    void Clear() { editor_.clear(); }

    void SuspendRedraw() { editor_.suspendRedraw(); }
    void ResumeRedraw() { editor_.resumeRedraw(); }

private:
    std::string withPiece(std::string_view piece, std::string_view tail = {}) const;
    bool appendAs(const std::string& text);

    TextEditor& editor_;
};

} // namespace pagoro
