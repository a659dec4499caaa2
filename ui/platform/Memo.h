// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoundedEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>

#include <string>
#include <string_view>

namespace pagoro {

// The page editor: Scintilla holding the text as UTF-8, converted from and to the code page's
// bytes at its edges (see CodePage.h), so that every byte value is shown and kept. It holds
// whatever it is given, lone CR and LF included; Enter types CR LF. HTML is highlighted; the text
// is bold monospace without wrapping.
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

    // An action of the window's own that heads the context menu, above the editor's entries.
    void setLeadingMenuAction(QAction* action) { leadingMenuAction_ = action; }

signals:
    // The text is about to change, by typing, pasting, dropping, undoing or the program.
    void edited();

protected:
    // Typed, pasted, dropped and input-method text is first made to fit the code page
    // (codepage::admit); each such insertion is one undo step.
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

    void accessibilityActiveChanged(bool active) override;
    void announceModification(int position, int type, const char* text, int length);
    void announceCaret(int updated);

    mutable std::string bytes_;
    mutable bool bytesStale_ = false;
    bool announcing_ = false;
    QAction* leadingMenuAction_ = nullptr;
};

} // namespace pagoro
