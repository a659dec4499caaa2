// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ByteCacheEditor.h"

#include <QPlainTextEdit>

#include <cstddef>
#include <string>
#include <string_view>

namespace pagoro {

// A short multi-line editor on Qt's plain-text widget, for the composers, whose text is bytes (see
// CodePage.h), kept beside the widget's characters while the program works with them (see
// ByteCacheEditor.h). An append inserts only the piece, as one undo step, and shows the end of the
// text; a loaded text is laid out anew with the caret at the start. Like the widget, it cannot hold
// a lone CR or LF: either reads back as CR LF. Typed, pasted, dropped and input-method text is
// first made to fit the code page (codepage::admit).
class PlainMemo : public QPlainTextEdit, public ByteCacheEditor {
    Q_OBJECT

public:
    explicit PlainMemo(QWidget* parent = nullptr);

    using ByteCacheEditor::clear;

    void suspendRedraw() override;
    void resumeRedraw() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    std::string readBytes() const override;
    std::string held(std::string text) const override;
    void fitTail(std::string_view current, std::size_t& from, std::string& tail) const override;
    void loadBytes(std::string_view text) override;
    void replaceTail(std::string_view current, std::size_t from, std::string_view tail) override;
    void clearWidget() override;

    bool changingText_ = false;
};

} // namespace pagoro
