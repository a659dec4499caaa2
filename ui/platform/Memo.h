// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextEditor.h"

#include <QPlainTextEdit>

#include <cstddef>
#include <string>

namespace pagoro {

// A multi-line editor whose text is bytes (see CodePage.h). It keeps the bytes of its text beside
// the widget's characters, so reading costs nothing after the program's own changes; after the
// user's typing they are read from the widget once. A replacement that extends the text (every
// append) inserts only the new tail, as one undo step, and shows the end of the text; any other
// replacement lays out the whole text anew with the caret at the start.
// Like the widget, it cannot hold a lone CR or LF: either reads back as CR LF.
class Memo : public QPlainTextEdit, public TextEditor {
    Q_OBJECT

public:
    // The largest text, in bytes, that a memo accepts unless told otherwise.
    static constexpr std::size_t kDefaultCapacity = std::size_t(512) << 20;

    explicit Memo(QWidget* parent = nullptr);

    const std::string& text() const override;
    bool replaceText(std::string text) override;
    void clear() override;
    void suspendRedraw() override;
    void resumeRedraw() override;

    std::size_t capacity() const { return capacity_; }
    void setCapacity(std::size_t bytes) { capacity_ = bytes; }

private:
    void appendTail(std::string_view tail);
    void replaceAll(std::string_view text);

    mutable std::string bytes_;
    mutable bool bytesStale_ = false;
    bool changingText_ = false;
    std::size_t capacity_ = kDefaultCapacity;
};

} // namespace pagoro
