// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QsciScintillaBase;

namespace pagoro {

// Registers the page editor's accessible interface ahead of Scintilla's own, whose upkeep counts
// the text from its start on every change and caret move, even with no assistive tool running.
// Ours looks positions up per line. Call after Scintilla has registered its own.
void InstallMemoAccessibility();

// Assistive tools count in UTF-16 code units, Scintilla in bytes of UTF-8.
int TextOffset(const QsciScintillaBase& editor, long position);
long EditorPosition(const QsciScintillaBase& editor, int offset);

// Tells assistive tools what changed in a page editor. It listens only to Scintilla's notices
// before a change: with those after it on, QScintilla announces every change once more itself,
// its position counted from the start of the text. QScintilla passes no text with the notice
// before an insertion: it is announced once it is in the text, ahead of the next change, the next
// caret move or the return to the event loop.
class MemoAnnouncer {
public:
    explicit MemoAnnouncer(QsciScintillaBase& editor) : editor_(editor) {}
    MemoAnnouncer(const MemoAnnouncer&) = delete;
    MemoAnnouncer& operator=(const MemoAnnouncer&) = delete;

    // Scintilla's SC_MOD_BEFOREINSERT and SC_MOD_BEFOREDELETE, with the change's position and
    // length in bytes.
    void Modifying(long position, int type, long length);
    // Scintilla's SCN_UPDATEUI.
    void Updated(int updated);
    // Around setting a whole new text piece by piece: the old text's removal is announced once,
    // and the new text once, not once per piece.
    void BeginReplacing();
    void EndReplacing();
    // Announces an insertion still waiting.
    void Flush();

private:
    QsciScintillaBase& editor_;
    long pendingPosition_ = -1;
    long pendingLength_ = 0;
    bool flushQueued_ = false;
    bool replacing_ = false;
    bool hadSelection_ = false;
    long caret_ = -1; // the caret's position last announced
};

} // namespace pagoro
