// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

class QsciScintillaBase;

namespace pagoro {

// Registers the page editor's accessible interface ahead of Scintilla's own, whose upkeep counts
// the text from its start on every change and caret move, even with no assistive tool running.
// Ours looks positions up per line. Call after Scintilla has registered its own.
void InstallMemoAccessibility();

// Assistive tools count in UTF-16 code units, Scintilla in bytes of UTF-8. Counting from a line's
// start costs the length of the line: a page of one long line would pay it for every key. So the
// last place counted is remembered and the next count starts from it when that is nearer; a
// change before that place moves it along or forgets it.
class MemoOffsets {
public:
    explicit MemoOffsets(const QsciScintillaBase& editor) : editor_(editor) {}
    MemoOffsets(const MemoOffsets&) = delete;
    MemoOffsets& operator=(const MemoOffsets&) = delete;

    int Offset(long position);
    long Position(int offset);
    // Scintilla's SC_MOD_BEFOREINSERT and SC_MOD_BEFOREDELETE, whoever changes the text.
    void Modifying(long position, int type, long length);
    void Forget() { known_ = -1; }
    // How many bytes of text the counting has gone over so far.
    std::size_t Walked() const { return walked_; }

private:
    long count(long from, long to);
    long step(long from, long units);
    void needLineIndex() const;
    long send(unsigned int message, unsigned long w = 0, long l = 0) const;

    const QsciScintillaBase& editor_;
    long known_ = -1; // a position whose offset is knownOffset_
    long knownOffset_ = 0;
    std::size_t walked_ = 0;
};

// Tells assistive tools what changed in a page editor. It listens only to Scintilla's notices
// before a change: with those after it on, QScintilla announces every change once more itself,
// its position counted from the start of the text. QScintilla passes no text with the notice
// before an insertion: it is announced once it is in the text, ahead of the next change, the next
// caret move or the return to the event loop.
class MemoAnnouncer {
public:
    MemoAnnouncer(QsciScintillaBase& editor, MemoOffsets& offsets)
        : editor_(editor), offsets_(offsets)
    {
    }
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
    MemoOffsets& offsets_;
    long pendingPosition_ = -1;
    long pendingLength_ = 0;
    bool flushQueued_ = false;
    bool replacing_ = false;
    bool hadSelection_ = false;
    long caret_ = -1; // the caret's position last announced
};

} // namespace pagoro
