// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QClipboard>
#include <QLineEdit>

#include <string>

namespace pagoro {

// A single-line field. It selects its whole text whenever it gets the focus other than by a
// mouse click, so typing replaces it, and hands its text over as code-page bytes. Whatever
// arrives, typed, pasted, dropped or from an input method, is first made to fit the code page as
// one line (codepage::admit), so the field shows the very bytes it hands over; one undo takes a
// pasted text back whole. A line too long to read holds a steady cursor.
// It holds up to kCapacity characters. A paste or drop beyond that is refused whole, and the user
// is told, rather than cut short: Qt lays out the whole line and keeps an undo step for every
// character, about a hundred bytes each, so a field of megabytes would take gigabytes.
class LineEdit : public QLineEdit {
    Q_OBJECT

public:
    static constexpr qsizetype kCapacity = 1'000'000;

    explicit LineEdit(const QString& text = {}, QWidget* parent = nullptr);

    std::string bytes() const;

public slots:
    // Hides QLineEdit::paste(): the standard context menu connects its action by the slot's
    // name, so its "Paste" comes here too.
    void paste();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pasteFrom(QClipboard::Mode mode);
    bool hasRoomFor(qsizetype added) const;
    void endUndoStep();

    QObject* lineControl = nullptr;
};

} // namespace pagoro
