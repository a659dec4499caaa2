// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoundedEditor.h"
#include "Encoding.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>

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
// The bytes of its text are kept beside the widget, so reading costs nothing after the program's
// own changes; the user's edits are noticed through Scintilla's save point, which is set after
// every change the program makes, and read from the widget once. A replacement that extends a
// text (every append) inserts only the new tail, as an undo step of its own, and shows the end of
// the text; any other replacement, and the first text of an empty editor (an opened page), is set
// whole, with the caret at the start and no undo history.
//
// Scintilla's events after a change stay off unless an assistive tool listens: QScintilla's own
// handler of them counts the text from its start on every change. The events before a change
// cost nothing and give edited().
class Memo : public QsciScintilla, public BoundedEditor, private QAccessible::ActivationObserver {
    Q_OBJECT

public:
    explicit Memo(QWidget* parent = nullptr);
    ~Memo() override;

    const std::string& text() const override;
    bool replaceText(std::string text) override;
    void clear() override;
    void suspendRedraw() override;
    void resumeRedraw() override;
    void readEncodingFrom(PageEncoding& encoding) override { encoding_ = &encoding; }

    // Actions of the window's own that head the context menu, above the editor's entries.
    void setLeadingMenuAction(QAction* action) { leadingMenuActions_ = {action}; }
    void addLeadingMenuAction(QAction* action) { leadingMenuActions_.append(action); }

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

private:
    void setUpLook();
    void typeCharacters(const QString& typed);
    void appendTail(std::string_view tail);
    void replaceAll(std::string_view text);
    void markInSync() const;
    Encoding encoding() const;

    void accessibilityActiveChanged(bool active) override;
    void announceModification(int position, int type, const char* text, int length);
    void announceCaret(int updated);

    mutable std::string bytes_;
    mutable bool bytesStale_ = false;
    PageEncoding* encoding_ = nullptr;
    mutable Encoding bytesEncoding_ = Encoding::Windows1252; // the encoding bytes_ are in
    bool announcing_ = false;
    QList<QAction*> leadingMenuActions_;
    int marks_ = -1;
};

} // namespace pagoro
