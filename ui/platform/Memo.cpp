// SPDX-License-Identifier: GPL-3.0-or-later
#include "Memo.h"

#include "AdmittedInput.h"
#include "CodePage.h"
#include "MemoAccessible.h"

#include <Qsci/qscilexerhtml.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <cctype>
#include <memory>

namespace pagoro {

namespace {

constexpr int kFontPixels = 13;

// Scintilla sizes its fonts in points.
QFont pageFont(const QWidget& widget)
{
    // Liberation Mono has the widths of Courier New, and fontconfig stands it in for it. Asking
    // the font database which is present would load all of it at start.
    QFont font(QStringLiteral("Courier New"));
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    font.setPointSizeF(kFontPixels * 72.0 / widget.logicalDpiY());
    return font;
}

// Calm colours on the white page: what is markup recedes, the text stays black.
void colourMarkup(QsciLexerHTML& lexer, const QFont& font)
{
    lexer.setDefaultFont(font);
    lexer.setFont(font, -1);
    lexer.setDefaultPaper(Qt::white);
    lexer.setPaper(Qt::white, -1);
    lexer.setDefaultColor(Qt::black);
    lexer.setColor(Qt::black, -1);
    const QColor tag(0x2a, 0x4d, 0x80), attribute(0x80, 0x5a, 0x1e), string(0x2e, 0x6b, 0x3a),
        comment(0x80, 0x80, 0x80), entity(0x7a, 0x3e, 0x6e);
    for (const int style : {QsciLexerHTML::Tag, QsciLexerHTML::UnknownTag, QsciLexerHTML::XMLTagEnd,
                            QsciLexerHTML::XMLStart, QsciLexerHTML::XMLEnd})
        lexer.setColor(tag, style);
    for (const int style : {QsciLexerHTML::Attribute, QsciLexerHTML::UnknownAttribute})
        lexer.setColor(attribute, style);
    for (const int style : {QsciLexerHTML::HTMLDoubleQuotedString,
                            QsciLexerHTML::HTMLSingleQuotedString, QsciLexerHTML::HTMLNumber})
        lexer.setColor(string, style);
    lexer.setColor(comment, QsciLexerHTML::HTMLComment);
    lexer.setColor(entity, QsciLexerHTML::Entity);
}

// Sent before each insertion and removal, undo and redo included; QScintilla does nothing more
// with them.
constexpr int kEditing =
    QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE;

// Texts go in as slices, so that no converted copy of a whole page is ever held.
constexpr std::size_t kSlice = 1 << 16;

} // namespace

Memo::Memo(QWidget* parent) : QsciScintilla(parent)
{
    InstallMemoAccessibility();
    setUpLook();
    connect(this, &QsciScintillaBase::SCN_SAVEPOINTLEFT, this, [this] { bytesStale_ = true; });
    connect(
        this, &QsciScintillaBase::SCN_MODIFIED, this,
        [this](int position, int type, const char* text, int length, int, int, int, int, int, int) {
            if (type & kEditing)
                emit edited();
            announceModification(position, type, text, length);
        });
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &Memo::announceCaret);
    QAccessible::installActivationObserver(this);
    accessibilityActiveChanged(QAccessible::isActive());
    markInSync();
}

Memo::~Memo() { QAccessible::removeActivationObserver(this); }

void Memo::setUpLook()
{
    setUtf8(true);
    setEolMode(EolWindows);
    setWrapMode(WrapNone);
    setIndentationsUseTabs(true);
    setTabIndents(false);
    setBackspaceUnindents(false);
    setTabWidth(8);
    setMargins(0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The horizontal range follows the widest line drawn so far.
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
    auto* lexer = new QsciLexerHTML(this);
    colourMarkup(*lexer, pageFont(*this));
    setLexer(lexer);
}

void Memo::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (!menu)
        return;
    if (!leadingMenuActions_.isEmpty()) {
        QAction* first = menu->actions().value(0);
        menu->insertActions(first, leadingMenuActions_);
        menu->insertSeparator(first);
    }
    menu->exec(event->globalPos());
}

// Scintilla takes one character of the Basic Multilingual Plane per key: it fails on several
// characters at once, which a character reference is and input methods may send, and it types no
// line break from text.
// With Ctrl or Alt held, the key map has the first say; what it leaves is typed as without them.
void Memo::keyPressEvent(QKeyEvent* event)
{
    const QString typed = codepage::admit(event->text(), codepage::Lines::Many, encoding());
    if (typed == event->text() && typed.size() <= 1) {
        QsciScintilla::keyPressEvent(event);
        return;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QKeyEvent command(event->type(), event->key(), event->modifiers(), QString(),
                          event->isAutoRepeat(), quint16(event->count()));
        command.setAccepted(false);
        QsciScintilla::keyPressEvent(&command);
        if (command.isAccepted())
            return;
    }
    typeCharacters(typed);
    event->accept();
}

// Typed one by one, the characters join the typing around them in one undo step, as typing does.
void Memo::typeCharacters(const QString& typed)
{
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (typed[i] == u'\n') {
            SendScintilla(SCI_NEWLINE);
            continue;
        }
        // A key types no character beyond the Basic Multilingual Plane.
        if (typed[i].isHighSurrogate() && i + 1 < typed.size()) {
            SendScintilla(SCI_REPLACESEL, typed.mid(i, 2).toUtf8().constData());
            ++i;
            continue;
        }
        QKeyEvent one(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed[i]));
        QsciScintilla::keyPressEvent(&one);
    }
}

// Scintilla inserts an input method's text as it is: its line breaks become the page's CR LF.
void Memo::inputMethodEvent(QInputMethodEvent* event)
{
    admitted::inputMethod(event, codepage::Lines::Many, encoding(), [this](QInputMethodEvent* e) {
        SendScintilla(SCI_BEGINUNDOACTION);
        QString commit = e->commitString();
        if (commit.contains(u'\n') || commit.contains(u'\r')) {
            commit.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            commit.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
            QInputMethodEvent copy(e->preeditString(), e->attributes());
            copy.setCommitString(commit, e->replacementStart(), e->replacementLength());
            QsciScintilla::inputMethodEvent(&copy);
            e->setAccepted(copy.isAccepted());
        } else {
            QsciScintilla::inputMethodEvent(e);
        }
        SendScintilla(SCI_ENDUNDOACTION);
    });
}

// Pasting, dropping and the middle click all take their text from here. The editor is in UTF-8;
// Scintilla turns each LF into CR LF as it pastes.
QByteArray Memo::fromMimeData(const QMimeData* source, bool& rectangular) const
{
    const QByteArray text = QsciScintilla::fromMimeData(source, rectangular);
    return codepage::admit(QString::fromUtf8(text), codepage::Lines::Many, encoding()).toUtf8();
}

// After the user's edits, the page's declaration may have changed; the encoding follows it before
// anything is read or typed. Only the start of the text is looked at.
Encoding Memo::encoding() const
{
    if (!encoding_)
        return Encoding::Windows1252;
    if (bytesStale_) {
        constexpr long kDeclarationWindow = 1024;
        const long length = std::min(long(SendScintilla(SCI_GETLENGTH)), kDeclarationWindow);
        const auto* start =
            reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, 0, length));
        encoding_->Follow({start, std::size_t(length)});
    }
    return encoding_->Get();
}

const std::string& Memo::text() const
{
    const Encoding current = encoding();
    if (bytesStale_ || current != bytesEncoding_) {
        const auto* utf8 = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
        const std::string_view held(utf8, std::size_t(SendScintilla(SCI_GETLENGTH)));
        if (current == Encoding::Utf8)
            bytes_.assign(held);
        else
            bytes_ = codepage::fromUtf8(held);
        markInSync();
    }
    return bytes_;
}

bool Memo::replaceText(std::string text)
{
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    if (text.size() > capacity())
        return false;

    const std::string& current = this->text();
    const bool extends = !current.empty() && text.size() >= current.size() &&
                         text.compare(0, current.size(), current) == 0;
    if (extends)
        appendTail(std::string_view(text).substr(current.size()));
    else
        replaceAll(text);
    bytes_ = std::move(text);
    markInSync();
    return true;
}

void Memo::clear()
{
    replaceAll({});
    bytes_.clear();
    markInSync();
}

void Memo::suspendRedraw() { setUpdatesEnabled(false); }

void Memo::resumeRedraw()
{
    setUpdatesEnabled(true);
    viewport()->update();
}

void Memo::appendTail(std::string_view tail)
{
    if (tail.empty())
        return;
    const std::string utf8 =
        encoding() == Encoding::Utf8 ? std::string(tail) : codepage::toUtf8(tail);
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_APPENDTEXT, utf8.size(), utf8.data());
    SendScintilla(SCI_ENDUNDOACTION);
    SendScintilla(SCI_GOTOPOS, SendScintilla(SCI_GETLENGTH));
}

void Memo::replaceAll(std::string_view text)
{
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    SendScintilla(SCI_CLEARALL);
    // Room for the whole text at once: grown slice by slice, Scintilla's buffers would overshoot.
    if (encoding() == Encoding::Utf8) {
        SendScintilla(SCI_APPENDTEXT, text.size(), text.data());
    } else {
        SendScintilla(SCI_ALLOCATE, codepage::utf8Size(text));
        std::string utf8;
        for (std::size_t at = 0; at < text.size(); at += kSlice) {
            utf8.clear();
            codepage::appendUtf8(utf8, text.substr(at, kSlice));
            SendScintilla(SCI_APPENDTEXT, utf8.size(), utf8.data());
        }
    }
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    SendScintilla(SCI_GOTOPOS, 0);
}

// The next change that is not the program's own leaves the save point and marks the bytes stale.
void Memo::markInSync() const
{
    bytesStale_ = false;
    bytesEncoding_ = encoding_ ? encoding_->Get() : Encoding::Windows1252;
    SendScintilla(SCI_SETSAVEPOINT);
}

int Memo::placePosition(int line, int column) const
{
    const long lines = SendScintilla(SCI_GETLINECOUNT);
    if (line > lines)
        return int(SendScintilla(SCI_GETLENGTH));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line - 1);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, line - 1);
    // Scintilla answers 0 when the count runs past the end of the text.
    const long position = SendScintilla(SCI_POSITIONRELATIVE, start, long(column - 1));
    return int(position < start || position > end ? end : position);
}

void Memo::markPlaces(const std::vector<std::pair<int, int>>& places)
{
    clearMarks();
    if (marks_ < 0) {
        marks_ = indicatorDefine(SquiggleIndicator);
        setIndicatorForegroundColor(QColor(0xd0, 0x10, 0x10), marks_);
    }
    SendScintilla(SCI_SETINDICATORCURRENT, marks_);
    const auto at = [this](long position) { return char(SendScintilla(SCI_GETCHARAT, position)); };
    for (const auto& [line, column] : places) {
        long start = placePosition(line, column);
        const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line - 1);
        const long lineEnd = SendScintilla(SCI_GETLINEENDPOSITION, line - 1);
        // The tag, the entity or the word that starts there; at a line's end, the character
        // before it.
        long end = start;
        const long limit = std::min(lineEnd, start + 200);
        if (at(start) == '<') {
            while (end < limit && at(end) != '>')
                ++end;
            end = std::min(end + 1, lineEnd);
        } else if (at(start) == '&') {
            ++end;
            while (end < limit &&
                   (std::isalnum(static_cast<unsigned char>(at(end))) || at(end) == '#'))
                ++end;
            if (end < lineEnd && at(end) == ';')
                ++end;
        } else {
            end = SendScintilla(SCI_WORDENDPOSITION, start, 1L);
        }
        if (end <= start) {
            if (start < lineEnd)
                end = SendScintilla(SCI_POSITIONAFTER, start);
            else if (start > lineStart)
                start = SendScintilla(SCI_POSITIONBEFORE, start);
        }
        if (end > start)
            SendScintilla(SCI_INDICATORFILLRANGE, start, end - start);
    }
}

void Memo::clearMarks()
{
    if (marks_ < 0)
        return;
    SendScintilla(SCI_SETINDICATORCURRENT, marks_);
    SendScintilla(SCI_INDICATORCLEARRANGE, 0L, SendScintilla(SCI_GETLENGTH));
}

void Memo::goToPlace(int line, int column)
{
    const long position = placePosition(line, column);
    SendScintilla(SCI_GOTOPOS, position);
    SendScintilla(SCI_SCROLLCARET);
}

void Memo::accessibilityActiveChanged(bool active)
{
    announcing_ = active;
    SendScintilla(SCI_SETMODEVENTMASK,
                  kEditing | (active ? SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT : 0));
}

void Memo::announceModification(int position, int type, const char* text, int length)
{
    if (!announcing_ || !text)
        return;
    const int offset = TextOffset(*this, position);
    const QString changed = QString::fromUtf8(text, length);
    if (type & SC_MOD_INSERTTEXT) {
        QAccessibleTextInsertEvent event(this, offset, changed);
        QAccessible::updateAccessibility(&event);
    } else if (type & SC_MOD_DELETETEXT) {
        QAccessibleTextRemoveEvent event(this, offset, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void Memo::announceCaret(int updated)
{
    if (!announcing_ || !(updated & SC_UPDATE_SELECTION))
        return;
    QAccessibleTextCursorEvent event(this, TextOffset(*this, SendScintilla(SCI_GETCURRENTPOS)));
    QAccessible::updateAccessibility(&event);
}

} // namespace pagoro
