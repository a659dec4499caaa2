// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldText.h"

#include <QBasicTimer>
#include <QClipboard>
#include <QPoint>
#include <QWidget>

#include <string>

class QInputMethodEvent;
class QMenu;
class QStyleOptionFrame;
class QTextLayout;

namespace pagoro {

// A single-line field. It selects its whole text whenever the focus arrives at it other than by a
// mouse click, so typing replaces it; not when its window becomes active again while the field
// held the focus there. It hands its text over as code-page bytes. Whatever arrives, typed,
// pasted, dropped or from an input method, is first made to fit the code page as one line
// (codepage::admit), so the field shows the very bytes it hands over; one undo takes a pasted
// text back whole, one redo brings it back.
// It is a widget of its own rather than a QLineEdit: Qt's line control lays out the whole line
// and keeps an undo entry for every character, about seventy bytes per character of a paste.
// This field holds its text once (FieldText) and lays out only the characters it shows, so a
// line of a megabyte costs little more than its text. It holds up to kCapacity characters; a
// paste or drop beyond that is refused whole, and the user is told, rather than cut short.
// A line too long to read holds a steady cursor.
class LineEdit : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype kCapacity = 1'000'000;

    explicit LineEdit(const QString& text = {}, QWidget* parent = nullptr);
    ~LineEdit() override;

    QString text() const { return field_.text(); }
    void setText(const QString& text);
    std::string bytes() const;

    int maxLength() const { return maxLength_; }
    void setMaxLength(int length) { maxLength_ = length; }
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

    int cursorPosition() const { return int(field_.cursor()); }
    void setCursorPosition(int at);
    void home(bool mark) { moveCursor(0, mark); }
    void end(bool mark) { moveCursor(field_.size(), mark); }
    void setSelection(int start, int length);
    bool hasSelectedText() const { return field_.hasSelection(); }
    QString selectedText() const { return field_.selectedText(); }
    int selectionStart() const { return hasSelectedText() ? int(field_.selectionStart()) : -1; }
    int selectionLength() const { return int(field_.selectionEnd() - field_.selectionStart()); }
    void deselect() { moveCursor(field_.cursor(), false); }
    bool isUndoAvailable() const { return field_.canUndo(); }
    bool isRedoAvailable() const { return field_.canRedo(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void selectAll();
    void clear();
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();
    void insert(const QString& text);

signals:
    void textChanged(const QString& text);
    void textEdited(const QString& text);
    void returnPressed();
    void editingFinished();
    void cursorPositionChanged(int before, int after);
    void selectionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    friend class FieldAccessible;

    void editKey(QKeyEvent* event);
    bool moveKey(QKeyEvent* event);
    void takeInputMethod(QInputMethodEvent* event);
    QMenu* contextMenu();
    void startDrag();
    void pasteFrom(QClipboard::Mode mode);
    bool hasRoomFor(qsizetype added) const;
    // Runs an edit or a move, then tells the screen, assistive tools and listeners what changed.
    template <class Change> void change(const Change& run);
    void moveCursor(qsizetype at, bool mark);
    void typed(const QString& text);
    void copyTo(QClipboard::Mode mode) const;

    void initStyleOption(QStyleOptionFrame* option) const;
    QRect contentRect() const;
    QRect lineRect() const;
    // Lays out `count` characters from `from` on, with what an input method is composing.
    void layOut(QTextLayout& layout, qsizetype from, qsizetype count) const;
    qsizetype visibleCount() const;
    qsizetype positionAt(int x) const;
    int xOf(qsizetype at) const;
    void scrollToCursor();
    void restartBlink();

    FieldText field_;
    int maxLength_ = int(kCapacity);
    bool readOnly_ = false;
    qsizetype first_ = 0; // the first character shown
    QString preedit_;
    int preeditCursor_ = 0;
    bool cursorShown_ = false;
    QBasicTimer blink_;
    QBasicTimer tripleClick_;
    QPoint pressedAt_;
    bool mayDrag_ = false;
    bool selecting_ = false;
    qsizetype dropAt_ = -1;
    // The field held the focus when its window, still shown, stopped being the active one.
    bool focusKeptInWindow_ = false;
};

} // namespace pagoro
