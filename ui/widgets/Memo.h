// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ByteCacheEditor.h"
#include "Encoding.h"
#include "MemoAccessible.h"

#include <Qsci/qsciscintilla.h>

#include <QList>
#include <QTimer>

#include <array>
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
    // The same for text to find, matched as the page shows it.
    QByteArray AsShown(const QString& wanted) const;

    // Layers of marks in the text, each with a look of its own: spelling a red wavy line, the
    // page check's findings an orange one, links and pictures a blue dashed line. Marking or
    // clearing one layer leaves the others as they are.
    enum class MarkLayer { Spelling, Structure, Links };
    // Marks at places in the text, by line and character from 1 each, that move with the text as
    // it changes; each call replaces the layer's marks before.
    void markPlaces(MarkLayer layer, const std::vector<std::pair<int, int>>& places);
    void clearMarks(MarkLayer layer);
    // The Scintilla indicator that holds a layer's marks, -1 before its first marks.
    int markIndicator(MarkLayer layer) const { return layers_[std::size_t(layer)]; }
    // Puts the caret at a place and scrolls it into view.
    void goToPlace(int line, int column);
    // The text position of a place, kept within its line and the text.
    int placePosition(int line, int column) const;

    // One quiet line drawn in the editor's background, over the empty page: no text of the page,
    // read by assistive tools as the editor's description. It goes at the first key or change of
    // the text; an empty line takes it away.
    void SetQuietLine(const QString& line);
    QString QuietLine() const { return quietLine_; }

signals:
    // The text is about to change, by typing, pasting, dropping, undoing or the program.
    void edited();
    // The text has changed: the bytes from start to end of the editor's text are new, those before
    // and after them are the ones before the change. Changes that come together, such as an undo
    // step of several, are told once, after the last.
    void changed(long start, long end);

protected:
    // Typed, pasted, dropped and input-method text is first made to fit the page's encoding
    // (codepage::admit), whatever modifier keys are held; each such insertion is one undo step.
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    int layerIndicator(MarkLayer layer);
    void noteChange(long position, int type, long length);

    PageEncoding* encoding_ = nullptr;
    mutable Encoding bytesEncoding_ = Encoding::Windows1252; // the encoding the bytes held are in
    mutable MemoOffsets offsets_{*this};
    MemoAnnouncer announcer_{*this, offsets_};
    QList<QAction*> leadingMenuActions_;
    std::array<int, 3> layers_{-1, -1, -1};
    // What has changed since the last changed(): start and end in the text as it is now, or
    // start -1.
    long changedStart_ = -1;
    long changedEnd_ = -1;
    bool wordRuns_ = false;
    QTimer blinking_;
    long blinkPeriod_ = 0;
    QString quietLine_;
    QMetaObject::Connection quietLineEnds_;
};

} // namespace pagoro
