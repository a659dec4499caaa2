// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoundedEditor.h"

#include <QPlainTextEdit>

#include <cstddef>
#include <string>
#include <string_view>

namespace pagoro {

// A short multi-line editor on Qt's plain-text widget, for the composers, whose text is bytes (see
// CodePage.h). It keeps the bytes of its text beside the widget's characters, so reading costs
// nothing after the program's own changes; after the user's typing they are read from the widget
// once. An append inserts only the piece, as one undo step, and shows the end of the text; a loaded
// text is laid out anew with the caret at the start. Like the widget, it cannot hold a lone CR or
// LF: either reads back as CR LF. Typed, pasted, dropped and input-method text is first made to fit
// the code page (codepage::admit).
class PlainMemo : public QPlainTextEdit, public BoundedEditor {
    Q_OBJECT

public:
    explicit PlainMemo(QWidget* parent = nullptr);

    const std::string& text() const override;
    bool replaceText(std::string text) override;
    bool appendText(std::size_t keep, std::string_view piece) override;
    void clear() override;
    void suspendRedraw() override;
    void resumeRedraw() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void replaceAll(std::string_view text);

    mutable std::string bytes_;
    mutable bool bytesStale_ = false;
    bool changingText_ = false;
};

} // namespace pagoro
