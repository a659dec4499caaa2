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
    if (leadingMenuAction_) {
        QAction* first = menu->actions().value(0);
        menu->insertAction(first, leadingMenuAction_);
        menu->insertSeparator(first);
    }
    menu->exec(event->globalPos());
}

// Scintilla takes one character of the Basic Multilingual Plane per key: it fails on several
// characters at once, which a character reference is and input methods may send.
void Memo::keyPressEvent(QKeyEvent* event)
{
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (command) {
        QsciScintilla::keyPressEvent(event);
        return;
    }
    const QString typed = codepage::admit(event->text(), codepage::Lines::Many);
    if (typed == event->text() && typed.size() <= 1)
        QsciScintilla::keyPressEvent(event);
    else
        typeCharacters(typed);
}

// Typed one by one, the characters join the typing around them in one undo step, as typing does.
void Memo::typeCharacters(const QString& typed)
{
    for (const QChar c : typed) {
        QKeyEvent one(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QsciScintilla::keyPressEvent(&one);
    }
}

void Memo::inputMethodEvent(QInputMethodEvent* event)
{
    admitted::inputMethod(event, codepage::Lines::Many, [this](QInputMethodEvent* e) {
        SendScintilla(SCI_BEGINUNDOACTION);
        QsciScintilla::inputMethodEvent(e);
        SendScintilla(SCI_ENDUNDOACTION);
    });
}

// Pasting, dropping and the middle click all take their text from here. The editor is in UTF-8.
QByteArray Memo::fromMimeData(const QMimeData* source, bool& rectangular) const
{
    const QByteArray text = QsciScintilla::fromMimeData(source, rectangular);
    return codepage::admit(QString::fromUtf8(text), codepage::Lines::Many).toUtf8();
}

const std::string& Memo::text() const
{
    if (bytesStale_) {
        const auto* utf8 = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
        bytes_ = codepage::fromUtf8({utf8, std::size_t(SendScintilla(SCI_GETLENGTH))});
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
    const std::string utf8 = codepage::toUtf8(tail);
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
    SendScintilla(SCI_ALLOCATE, codepage::utf8Size(text));
    std::string utf8;
    for (std::size_t at = 0; at < text.size(); at += kSlice) {
        utf8.clear();
        codepage::appendUtf8(utf8, text.substr(at, kSlice));
        SendScintilla(SCI_APPENDTEXT, utf8.size(), utf8.data());
    }
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    SendScintilla(SCI_GOTOPOS, 0);
}

// The next change that is not the program's own leaves the save point and marks the bytes stale.
void Memo::markInSync() const
{
    bytesStale_ = false;
    SendScintilla(SCI_SETSAVEPOINT);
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
