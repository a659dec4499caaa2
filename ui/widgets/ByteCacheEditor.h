// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoundedEditor.h"

#include <QTimer>

#include <cstddef>
#include <string>
#include <string_view>

namespace pagoro {

// An editor whose widget holds characters while the program reads and writes bytes. The bytes
// are kept beside the widget only while the program works with them: a change of the program's
// or a reading fills them, and they go once the event loop is idle again, so that between edits
// the text is held once, by the widget. The user's edits make them stale until read again.
// The editors built on it say how their widget loads, changes and reads bytes; cutting at the
// first NUL, the capacity and the appending of only the tail are done here.
class ByteCacheEditor : public BoundedEditor {
public:
    ByteCacheEditor();

    const std::string& text() const final;
    std::string takeText() const final;
    bool replaceText(std::string text) final;
    bool loadText(std::string text, TextSlices& again) final;
    bool appendText(std::size_t keep, std::string_view piece) final;
    void clear() final;

protected:
    // The user changed the text: it is read from the widget next time.
    void markEdited() { edited_ = true; }
    bool editedByUser() const { return edited_; }

    // The widget's text as bytes.
    virtual std::string readBytes() const = 0;
    // False when the bytes held, though not edited, would read differently now.
    virtual bool bytesCurrent() const { return true; }
    // Called whenever the bytes held are the widget's again.
    virtual void bytesInSync() const {}
    // The text as the widget will hold it.
    virtual std::string held(std::string text) const { return text; }
    // Where the new tail starts and what it is, for a widget that keeps line breaks its own way.
    virtual void fitTail(std::string_view current, std::size_t& from, std::string& tail) const
    {
        static_cast<void>(current), static_cast<void>(from), static_cast<void>(tail);
    }
    // Replaces the widget's whole text, caret at the start and nothing to undo.
    virtual void loadBytes(std::string_view text) = 0;
    // The same from the same bytes read again (see TextEditor::loadText), the text looked at and
    // let go first; false for a widget that loads from the text instead.
    virtual bool loadBytesAgain(std::string& text, TextSlices& again)
    {
        static_cast<void>(text), static_cast<void>(again);
        return false;
    }
    // Replaces the text from `from` on by the tail as one undo step, caret at the end in view.
    virtual void replaceTail(std::string_view current, std::size_t from, std::string_view tail) = 0;
    virtual void clearWidget() = 0;

private:
    bool replace(std::string text, TextSlices* again);
    void holding() const;

    mutable std::string bytes_;
    mutable bool cached_ = false;
    mutable bool edited_ = false;
    mutable QTimer release_;
};

} // namespace pagoro
