// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ByteCacheEditor.h"
#include "Encoding.h"
#include "MemoAccessible.h"

#include <Qsci/qsciscintilla.h>

#include <QList>
#include <QTimer>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagoro {

// The page editor: Scintilla holding the text as UTF-8. A Windows-1252 page is converted from and
// to the code page's bytes at its edges (see CodePage.h), so that every byte value is shown and
// kept. A UTF-8 page's bytes are Scintilla's own, unchanged: a byte that is no part of a valid
// sequence (a stray Windows-1252 "ü", 0xFC) stays in the text as that byte, shown as Scintilla
// shows any invalid byte, as a small inverted box naming it ("xFC"), and is saved as it was. It
// holds whatever it is given, lone CR and LF included; Enter types CR LF. HTML is highlighted; the
// text is bold monospace without wrapping.
//
// The bytes of its text are kept beside the widget only while the program works with them (see
// ByteCacheEditor.h); the user's edits are noticed through Scintilla's save point, which is set
// after every change the program makes. A loaded text is set whole, with
// the caret at the start and no undo history; an append inserts only the piece, as an undo step
// of its own, and shows the end of the text.
//
// Its keys are those of a plain multi-line text box, not Scintilla's programmer's set: Tab
// replaces the selection with a tab character, Home goes to the start of the line, Insert does
// not switch to overtype, and nothing changes lines or case behind the user's back.
//
// Scintilla's events after a change stay off: QScintilla's own handler of them counts the text
// from its start on every change. The events before a change cost nothing, give edited() and
// tell assistive tools what changes (see MemoAnnouncer).
class Memo : public QsciScintilla, public ByteCacheEditor {
    Q_OBJECT

public:
    explicit Memo(QWidget* parent = nullptr);
    ~Memo() override;

    using ByteCacheEditor::clear;
    using ByteCacheEditor::text;

    void suspendRedraw() override;
    void resumeRedraw() override;
    void readEncodingFrom(PageEncoding& encoding) override { encoding_ = &encoding; }
    // Read from Scintilla's buffer and converted one slice at a time.
    std::unique_ptr<TextSlices> slices(std::size_t size) const override;

    // Where a position is for assistive tools, and back.
    MemoOffsets& Offsets() const { return offsets_; }

    // Actions of the window's own that head the context menu, in this order, above the editor's
    // entries.
    void SetLeadingMenuActions(QList<QAction*> actions)
    {
        leadingMenuActions_ = std::move(actions);
    }

    // Text as the editor holds it (UTF-8) for what the user typed: made to fit the page as typed
    // text is.
    QByteArray AsTyped(const QString& typed) const;

    // Finding and replacing. The text to find is matched as the page shows it and replacements
    // go in as typed text does (AsTyped). A match found is selected and shown.
    struct SearchOptions {
        bool matchCase = false;
        bool wholeWords = false;
    };
    enum class Found { Nothing, Ahead, AfterWrapping };
    // From the end of the selection on, or backwards from its start; past the end of the text it
    // goes on from the other end.
    Found FindText(const QString& text, SearchOptions options, bool backwards);
    // Replaces the selection when it is a match, then finds the next one.
    Found ReplaceFound(const QString& text, const QString& replacement, SearchOptions options);
    // Replaces every match as one undo step; returns how many there were.
    int ReplaceEvery(const QString& text, const QString& replacement, SearchOptions options);

    // Wavy underlines at places in the text, by line and character from 1 each, that move with
    // the text as it changes; each call replaces the marks before.
    void markPlaces(const std::vector<std::pair<int, int>>& places);
    void clearMarks();
    int markIndicator() const { return marks_; }
    // Puts the caret at a place and scrolls it into view.
    void goToPlace(int line, int column);
    // The text position of a place, kept within its line and the text.
    int placePosition(int line, int column) const;

signals:
    // The text is about to change, by typing, pasting, dropping, undoing or the program.
    void edited();

protected:
    // Typed, pasted, dropped and input-method text is first made to fit the page's encoding
    // (codepage::admit), whatever modifier keys are held; each such insertion is one undo step.
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    std::string readBytes() const override;
    bool bytesCurrent() const override;
    void bytesInSync() const override;
    void loadBytes(std::string_view text) override;
    bool loadBytesAgain(std::string& text, TextSlices& again) override;
    void replaceTail(std::string_view current, std::size_t from, std::string_view tail) override;
    void clearWidget() override;

    void setUpLook();
    void setUpKeys();
    bool textBoxKey(const QKeyEvent& event);
    long searchIn(const QByteArray& wanted, long from, long to);
    void typeCharacters(const QString& typed);
    // With nothing to undo. From again when it is given, after the text (first's) has been
    // looked at and let go.
    void replaceAll(std::string_view text, TextSlices* again = nullptr,
                    std::string* first = nullptr);
    void useWordRuns(bool use);
    void copyStyle(int from, int to);
    void styleWordRuns(int end);
    void noticeInput(const QEvent& event);
    Encoding encoding() const;
    QByteArray asShown(const QString& wanted) const;

    PageEncoding* encoding_ = nullptr;
    mutable Encoding bytesEncoding_ = Encoding::Windows1252; // the encoding the bytes held are in
    mutable MemoOffsets offsets_{*this};
    MemoAnnouncer announcer_{*this, offsets_};
    QList<QAction*> leadingMenuActions_;
    int marks_ = -1;
    bool wordRuns_ = false;
    QTimer blinking_;
    long blinkPeriod_ = 0;
};

} // namespace pagoro
