// SPDX-License-Identifier: GPL-3.0-or-later
#include "Memo.h"

#include "AdmittedInput.h"
#include "CodePage.h"
#include "MemoAccessible.h"
#include "WordRuns.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerhtml.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <memory>

#include <malloc.h>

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

constexpr int key(QKeyCombination combination) { return combination.toCombined(); }

// The keys of a plain multi-line text box (Qt's own) that Scintilla has commands for. Tab,
// Shift+Tab and Ctrl+0 are handled by the editor itself.
struct Binding {
    QsciCommand::Command command;
    int key;
    int alternateKey;
};
const Binding kTextBoxKeys[] = {
    {QsciCommand::CharLeft, Qt::Key_Left, 0},
    {QsciCommand::CharLeftExtend, key(Qt::SHIFT | Qt::Key_Left), 0},
    {QsciCommand::CharRight, Qt::Key_Right, 0},
    {QsciCommand::CharRightExtend, key(Qt::SHIFT | Qt::Key_Right), 0},
    {QsciCommand::LineUp, Qt::Key_Up, 0},
    {QsciCommand::LineUpExtend, key(Qt::SHIFT | Qt::Key_Up), 0},
    {QsciCommand::LineDown, Qt::Key_Down, 0},
    {QsciCommand::LineDownExtend, key(Qt::SHIFT | Qt::Key_Down), 0},
    {QsciCommand::WordLeft, key(Qt::CTRL | Qt::Key_Left), 0},
    {QsciCommand::WordLeftExtend, key(Qt::CTRL | Qt::SHIFT | Qt::Key_Left), 0},
    {QsciCommand::WordRight, key(Qt::CTRL | Qt::Key_Right), 0},
    {QsciCommand::WordRightExtend, key(Qt::CTRL | Qt::SHIFT | Qt::Key_Right), 0},
    {QsciCommand::Home, Qt::Key_Home, 0},
    {QsciCommand::HomeExtend, key(Qt::SHIFT | Qt::Key_Home), 0},
    {QsciCommand::LineEnd, Qt::Key_End, 0},
    {QsciCommand::LineEndExtend, key(Qt::SHIFT | Qt::Key_End), 0},
    {QsciCommand::DocumentStart, key(Qt::CTRL | Qt::Key_Home), 0},
    {QsciCommand::DocumentStartExtend, key(Qt::CTRL | Qt::SHIFT | Qt::Key_Home), 0},
    {QsciCommand::DocumentEnd, key(Qt::CTRL | Qt::Key_End), 0},
    {QsciCommand::DocumentEndExtend, key(Qt::CTRL | Qt::SHIFT | Qt::Key_End), 0},
    {QsciCommand::PageUp, Qt::Key_PageUp, 0},
    {QsciCommand::PageUpExtend, key(Qt::SHIFT | Qt::Key_PageUp), 0},
    {QsciCommand::PageDown, Qt::Key_PageDown, 0},
    {QsciCommand::PageDownExtend, key(Qt::SHIFT | Qt::Key_PageDown), 0},
    {QsciCommand::DeleteBack, Qt::Key_Backspace, key(Qt::SHIFT | Qt::Key_Backspace)},
    {QsciCommand::Delete, Qt::Key_Delete, 0},
    {QsciCommand::DeleteWordLeft, key(Qt::CTRL | Qt::Key_Backspace), 0},
    {QsciCommand::DeleteWordRight, key(Qt::CTRL | Qt::Key_Delete), 0},
    {QsciCommand::Newline, Qt::Key_Return, key(Qt::SHIFT | Qt::Key_Return)},
    {QsciCommand::SelectAll, key(Qt::CTRL | Qt::Key_A), 0},
    {QsciCommand::SelectionCopy, key(Qt::CTRL | Qt::Key_C), key(Qt::CTRL | Qt::Key_Insert)},
    {QsciCommand::SelectionCut, key(Qt::CTRL | Qt::Key_X), key(Qt::SHIFT | Qt::Key_Delete)},
    {QsciCommand::Paste, key(Qt::CTRL | Qt::Key_V), key(Qt::SHIFT | Qt::Key_Insert)},
    {QsciCommand::Undo, key(Qt::CTRL | Qt::Key_Z), 0},
    {QsciCommand::Redo, key(Qt::CTRL | Qt::Key_Y), key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
    // Zooming changes no byte and helps reading, as Ctrl and the wheel do.
    {QsciCommand::ZoomIn, key(Qt::CTRL | Qt::Key_Plus), 0},
    {QsciCommand::ZoomOut, key(Qt::CTRL | Qt::Key_Minus), 0},
};

// Texts go in as slices, so that no converted copy of a whole page is ever held.
constexpr std::size_t kSlice = 1 << 16;

// A keystroke lays out its whole line again, a run of one style at a time, and Scintilla keeps
// the widths of short runs only. A page with a longer line gets the light colouring of
// WordRuns.h, in which every word is a short run.
constexpr std::size_t kLongLine = 10000;
// Widths of that many runs stay cached: the words of a long page, not just the last screenful.
constexpr long kWordWidths = 1 << 16;
constexpr long kScintillaWidths = 1024;

// As on GTK desktops, the caret stops blinking a while after the last input and stays shown: an
// idle window then has nothing to wake up for.
constexpr std::chrono::seconds kBlinkingAfterInput{10};
// The page editor's style of each MarkupPart.
constexpr int kPartStyle[] = {
    QsciLexerHTML::Default,          QsciLexerHTML::Tag,
    QsciLexerHTML::Attribute,        QsciLexerHTML::HTMLDoubleQuotedString,
    QsciLexerHTML::HTMLComment,      QsciLexerHTML::Entity,
    QsciLexerHTML::JavaScriptDefault};

bool hasLongLine(std::string_view text)
{
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        for (std::size_t from = start; end - from > kLongLine;) {
            const std::size_t cr = text.substr(0, end).find('\r', from);
            if (cr == std::string_view::npos || cr - from > kLongLine)
                return true;
            from = cr + 1;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

Memo::Memo(QWidget* parent) : QsciScintilla(parent)
{
    InstallMemoAccessibility();
    setUpLook();
    setUpKeys();
    connect(this, &QsciScintillaBase::SCN_SAVEPOINTLEFT, this, [this] { markEdited(); });
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                if (type & kEditing)
                    emit edited();
                // The announcement counts in the text as it is before the change.
                announcer_.Modifying(position, type, length);
                offsets_.Modifying(position, type, length);
                noteChange(position, type, length);
            });
    // QScintilla's own handler counts the caret's column from the start of its line after every
    // key, for a signal that nothing here listens to: on a long line, a good part of a keystroke.
    disconnect(this, SIGNAL(SCN_UPDATEUI(int)), this, SLOT(handleUpdateUI(int)));
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        announcer_.Updated(updated);
        if ((updated & SC_UPDATE_CONTENT) && changedStart_ >= 0) {
            const long start = std::exchange(changedStart_, -1);
            emit changed(start, changedEnd_);
        }
    });
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, &Memo::styleWordRuns);
    blinkPeriod_ = SendScintilla(SCI_GETCARETPERIOD);
    blinking_.setSingleShot(true);
    blinking_.setInterval(kBlinkingAfterInput);
    connect(&blinking_, &QTimer::timeout, this, [this] { SendScintilla(SCI_SETCARETPERIOD, 0L); });
    blinking_.start();
    SendScintilla(SCI_SETMODEVENTMASK, kEditing);
    SendScintilla(SCI_SETSAVEPOINT);
}

Memo::~Memo() = default;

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

// QScintilla's own table, which its shortcut handling consults, and Scintilla's map both start
// empty, so that no key keeps a binding the table below does not give it.
void Memo::setUpKeys()
{
    QsciCommandSet& commands = *standardCommands();
    commands.clearKeys();
    commands.clearAlternateKeys();
    SendScintilla(SCI_CLEARALLCMDKEYS);
    for (const Binding& binding : kTextBoxKeys) {
        QsciCommand* command = commands.find(binding.command);
        command->setKey(binding.key);
        command->setAlternateKey(binding.alternateKey);
    }
}

bool Memo::event(QEvent* event)
{
    noticeInput(*event);
    return QsciScintilla::event(event);
}

bool Memo::viewportEvent(QEvent* event)
{
    noticeInput(*event);
    return QsciScintilla::viewportEvent(event);
}

void Memo::noticeInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
        if (SendScintilla(SCI_GETCARETPERIOD) != blinkPeriod_)
            SendScintilla(SCI_SETCARETPERIOD, blinkPeriod_);
        blinking_.start();
        break;
    default: break;
    }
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

// The keys where a text box and Scintilla's commands part.
bool Memo::textBoxKey(const QKeyEvent& event)
{
    const int key = event.key();
    const auto modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && modifiers == Qt::ShiftModifier))
        return true;
    if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        SendScintilla(SCI_REPLACESEL, "\t");
        return true;
    }
    if (key == Qt::Key_0 && ctrl) {
        zoomTo(0);
        return true;
    }
    // The caret at the end, so that Shift and the arrows go on from there.
    if (key == Qt::Key_A && ctrl) {
        SendScintilla(SCI_SETSEL, 0, SendScintilla(SCI_GETLENGTH));
        return true;
    }
    // With a selection, Ctrl+Delete and Ctrl+Backspace delete it, not a word beside it.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && ctrl && hasSelectedText()) {
        SendScintilla(SCI_CLEAR);
        return true;
    }
    // On the last page the caret keeps its column instead of going to the end of the text.
    if (key == Qt::Key_PageDown && !(modifiers & ~Qt::ShiftModifier)) {
        const long line = SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETCURRENTPOS));
        const long last = SendScintilla(SCI_GETLINECOUNT) - 1;
        if (last - line <= SendScintilla(SCI_LINESONSCREEN)) {
            const int step = modifiers ? SCI_LINEDOWNEXTEND : SCI_LINEDOWN;
            for (long at = line; at < last; ++at)
                SendScintilla(step);
            return true;
        }
    }
    return false;
}

// Scintilla takes one character of the Basic Multilingual Plane per key: it fails on several
// characters at once, which a character reference is and input methods may send, and it types no
// line break from text.
// With Ctrl or Alt held, the key map has the first say; what it leaves is typed as without them.
void Memo::keyPressEvent(QKeyEvent* event)
{
    if (textBoxKey(*event))
        return;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool held = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held) {
        // Without its text: a key with no binding would otherwise type its character.
        QKeyEvent command(event->type(), event->key(), event->modifiers(), QString(),
                          event->isAutoRepeat(), quint16(event->count()));
        command.setAccepted(false);
        QsciScintilla::keyPressEvent(&command);
        // As in Qt's text boxes, Ctrl alone or with Shift types nothing; Alt and AltGr may.
        if (command.isAccepted() || (modifiers & ~Qt::ShiftModifier) == Qt::ControlModifier) {
            event->setAccepted(command.isAccepted());
            return;
        }
    }
    const QString typed = codepage::admit(event->text(), codepage::Lines::Many, encoding());
    if (!held && typed == event->text() && typed.size() <= 1) {
        QsciScintilla::keyPressEvent(event);
        return;
    }
    if (typed.isEmpty()) {
        event->ignore();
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
// Scintilla turns each LF into CR LF as it pastes. The text is read once, not through
// QScintilla's own conversion to UTF-8 and back: two passes less over a long paste.
QByteArray Memo::fromMimeData(const QMimeData* source, bool& rectangular) const
{
    rectangular = source->hasFormat(QStringLiteral("text/x-qscintilla-rectangular")) ||
                  source->hasFormat(QStringLiteral("MSDEVColumnSelect"));
    return AsTyped(source->text());
}

// After the user's edits, the page's declaration may have changed; the encoding follows it before
// anything is read or typed. Only the start of the text is looked at.
Encoding Memo::encoding() const
{
    if (!encoding_)
        return Encoding::Windows1252;
    if (editedByUser()) {
        // The window is counted in the page's bytes; a page of another code page is held in UTF-8,
        // up to three bytes for each of its own.
        constexpr std::size_t kDeclarationWindow = 1024;
        const bool utf8 = encoding_->Get() == Encoding::Utf8;
        const long length = std::min(long(SendScintilla(SCI_GETLENGTH)),
                                     long(utf8 ? kDeclarationWindow : 3 * kDeclarationWindow));
        const std::string_view held(
            reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, 0, length)),
            std::size_t(length));
        if (utf8) {
            encoding_->Follow(held);
        } else {
            std::string bytes = codepage::fromUtf8(held);
            bytes.resize(std::min(bytes.size(), kDeclarationWindow));
            encoding_->Follow(bytes);
        }
    }
    return encoding_->Get();
}

QByteArray Memo::AsTyped(const QString& typed) const
{
    return codepage::admit(typed, codepage::Lines::Many, encoding()).toUtf8();
}

// A page of another encoding shows its bytes as Windows-1252 characters, and is searched so.
QByteArray Memo::AsShown(const QString& wanted) const
{
    const Encoding shown = encoding() == Encoding::Other ? Encoding::Windows1252 : encoding();
    return codepage::admit(wanted, codepage::Lines::Many, shown).toUtf8();
}

namespace {

// A UTF-8 page's bytes are what Scintilla holds; the code page's are converted.
std::string bytesOf(std::string_view held, Encoding encoding)
{
    return encoding == Encoding::Utf8 ? std::string(held) : codepage::fromUtf8(held);
}

} // namespace

std::string Memo::readBytes() const
{
    const Encoding current = encoding();
    const auto* utf8 = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return bytesOf({utf8, std::size_t(SendScintilla(SCI_GETLENGTH))}, current);
}

std::unique_ptr<TextSlices> Memo::slices(std::size_t size) const
{
    class Slices : public TextSlices {
    public:
        Slices(const Memo& memo, std::size_t size)
            : memo_(memo), encoding_(memo.encoding()), size_(long(std::max<std::size_t>(size, 4)))
        {
        }
        bool Next(std::string& slice) override
        {
            const long length = memo_.SendScintilla(SCI_GETLENGTH);
            if (at_ >= length)
                return false;
            long end = std::min(length, at_ + size_);
            // Cut before a character, not inside one: a byte that continues no sequence within
            // three bytes stands alone anyway.
            for (int back = 0; back < 3 && end < length && end - 1 > at_ &&
                               (memo_.SendScintilla(SCI_GETCHARAT, end) & 0xC0) == 0x80;
                 ++back)
                --end;
            const auto* held = reinterpret_cast<const char*>(
                memo_.SendScintilla(SCI_GETRANGEPOINTER, at_, end - at_));
            slice = bytesOf({held, std::size_t(end - at_)}, encoding_);
            at_ = end;
            return true;
        }

    private:
        const Memo& memo_;
        const Encoding encoding_;
        const long size_;
        long at_ = 0;
    };
    return std::make_unique<Slices>(*this, size);
}

bool Memo::bytesCurrent() const { return encoding() == bytesEncoding_; }

// The next change that is not the program's own leaves the save point and marks the bytes stale.
void Memo::bytesInSync() const
{
    bytesEncoding_ = encoding_ ? encoding_->Get() : Encoding::Windows1252;
    SendScintilla(SCI_SETSAVEPOINT);
}

void Memo::loadBytes(std::string_view text) { replaceAll(text); }

bool Memo::loadBytesAgain(std::string& text, TextSlices& again)
{
    replaceAll(text, &again, &text);
    return true;
}

void Memo::replaceTail(std::string_view current, std::size_t from, std::string_view tail)
{
    // A UTF-8 page's bytes are what the editor holds; the code page's are converted.
    const bool asHeld = encoding() == Encoding::Utf8;
    const std::string utf8 = asHeld ? std::string(tail) : codepage::toUtf8(tail);
    SendScintilla(SCI_BEGINUNDOACTION);
    if (from < current.size()) {
        const std::string_view kept = current.substr(0, from);
        const auto at = long(asHeld ? kept.size() : codepage::utf8Size(kept));
        SendScintilla(SCI_DELETERANGE, at, SendScintilla(SCI_GETLENGTH) - at);
    }
    SendScintilla(SCI_APPENDTEXT, utf8.size(), utf8.data());
    SendScintilla(SCI_ENDUNDOACTION);
    SendScintilla(SCI_GOTOPOS, SendScintilla(SCI_GETLENGTH));
}

void Memo::clearWidget() { replaceAll({}); }

void Memo::suspendRedraw() { setUpdatesEnabled(false); }

void Memo::resumeRedraw()
{
    setUpdatesEnabled(true);
    viewport()->update();
}

void Memo::replaceAll(std::string_view text, TextSlices* again, std::string* first)
{
    announcer_.BeginReplacing();
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    // Also when reading the text throws (no memory): the editor goes on with what it has.
    const auto done = qScopeGuard([this] {
        SendScintilla(SCI_EMPTYUNDOBUFFER);
        SendScintilla(SCI_SETUNDOCOLLECTION, 1);
        SendScintilla(SCI_GOTOPOS, 0);
        // The horizontal range grows with the lines drawn; a new page starts it afresh.
        SendScintilla(SCI_SETSCROLLWIDTH, 1);
        SendScintilla(SCI_SETXOFFSET, 0);
        announcer_.EndReplacing();
    });
    SendScintilla(SCI_CLEARALL);
    // Switched while the editor is empty: taking the HTML lexer back colours the whole text.
    useWordRuns(hasLongLine(text));
    const bool asHeld = encoding() == Encoding::Utf8;
    const std::size_t size = asHeld ? text.size() : codepage::utf8Size(text);
    if (again) {
        // Gone before Scintilla's buffers are made, and given back to the system at once rather
        // than kept by the allocator, which would count as held all the same.
        text = {};
        std::string().swap(*first);
        ::malloc_trim(0);
    }
    // Room for the whole text and some typing at once: grown on the way, Scintilla's text and
    // style buffers would each overshoot by a fifth.
    SendScintilla(SCI_ALLOCATE, size + kSlice);
    std::string read, utf8;
    for (std::size_t at = 0;;) {
        std::string_view slice;
        if (again) {
            if (!again->Next(read))
                break;
            slice = read;
        } else {
            if (at >= text.size())
                break;
            slice = text.substr(at, kSlice);
            at += slice.size();
        }
        if (!asHeld) {
            utf8.clear();
            AppendWindows1252AsUtf8(utf8, slice);
            slice = utf8;
        }
        SendScintilla(SCI_APPENDTEXT, slice.size(), slice.data());
    }
}

void Memo::useWordRuns(bool use)
{
    if (use == wordRuns_)
        return;
    wordRuns_ = use;
    if (use) {
        SendScintilla(SCI_SETLEXER, SCLEX_CONTAINER);
        for (const int style : kPartStyle)
            copyStyle(style, style | kOtherWord);
        SendScintilla(SCI_SETPOSITIONCACHE, kWordWidths);
    } else {
        SendScintilla(SCI_SETPOSITIONCACHE, kScintillaWidths);
        QsciLexer* html = lexer();
        setLexer(nullptr);
        setLexer(html);
    }
}

void Memo::copyStyle(int from, int to)
{
    char font[256] = {};
    if (SendScintilla(SCI_STYLEGETFONT, from) < long(sizeof font)) {
        SendScintilla(SCI_STYLEGETFONT, from, static_cast<void*>(font));
        SendScintilla(SCI_STYLESETFONT, to, font);
    }
    for (const auto& [get, set] :
         {std::pair{SCI_STYLEGETSIZEFRACTIONAL, SCI_STYLESETSIZEFRACTIONAL},
          {SCI_STYLEGETWEIGHT, SCI_STYLESETWEIGHT},
          {SCI_STYLEGETITALIC, SCI_STYLESETITALIC},
          {SCI_STYLEGETUNDERLINE, SCI_STYLESETUNDERLINE},
          {SCI_STYLEGETFORE, SCI_STYLESETFORE},
          {SCI_STYLEGETBACK, SCI_STYLESETBACK},
          {SCI_STYLEGETEOLFILLED, SCI_STYLESETEOLFILLED},
          {SCI_STYLEGETCHARACTERSET, SCI_STYLESETCHARACTERSET}})
        SendScintilla(set, to, SendScintilla(get, from));
}

// Restarts where text begins, the one place where the colouring needs nothing from before.
void Memo::styleWordRuns(int end)
{
    const auto styleAt = [this](long at) { return int(SendScintilla(SCI_GETSTYLEAT, at) & 0xff); };
    long from = SendScintilla(SCI_GETENDSTYLED);
    while (from > 0 && (styleAt(from - 1) & ~kOtherWord) != QsciLexerHTML::Default)
        --from;
    if (end <= from)
        return;
    const bool otherWord =
        from > 0 && NextIsOtherWord(static_cast<unsigned char>(styleAt(from - 1)),
                                    char(SendScintilla(SCI_GETCHARAT, from - 1)));
    const auto length = std::size_t(end - from);
    const auto* text =
        reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, from, long(length)));
    std::vector<unsigned char> styles(length);
    SplitIntoWordRuns(std::string_view(text, length), otherWord, styles.data(), TextEnd::Cut);
    for (unsigned char& style : styles)
        style = static_cast<unsigned char>(kPartStyle[style & ~kOtherWord] | (style & kOtherWord));
    SendScintilla(SCI_STARTSTYLING, from, 0xffL);
    SendScintilla(SCI_SETSTYLINGEX, length, reinterpret_cast<const char*>(styles.data()));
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

int Memo::layerIndicator(MarkLayer layer)
{
    struct Look {
        IndicatorStyle style;
        QColor colour;
    };
    static const Look kLooks[] = {{SquiggleIndicator, QColor(0xd0, 0x10, 0x10)},
                                  {SquiggleIndicator, QColor(0xe8, 0x80, 0x00)},
                                  {DashesIndicator, QColor(0x10, 0x50, 0xd0)}};
    int& indicator = layers_[std::size_t(layer)];
    if (indicator < 0) {
        const Look& look = kLooks[std::size_t(layer)];
        indicator = indicatorDefine(look.style);
        setIndicatorForegroundColor(look.colour, indicator);
    }
    return indicator;
}

void Memo::markPlaces(MarkLayer layer, const std::vector<std::pair<int, int>>& places)
{
    clearMarks(layer);
    SendScintilla(SCI_SETINDICATORCURRENT, layerIndicator(layer));
    for (const auto& [line, column] : places) {
        long start = placePosition(line, column);
        const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line - 1);
        const long lineEnd = SendScintilla(SCI_GETLINEENDPOSITION, line - 1);
        // The tag, the entity or the word that starts there; at a line's end, the character
        // before it.
        const long limit = std::min(lineEnd, start + 200);
        const auto* window =
            reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, start, limit - start));
        long end = long(MarkupExtent(std::string_view(window, std::size_t(limit - start))));
        end = end > 0 ? start + end : SendScintilla(SCI_WORDENDPOSITION, start, 1L);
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

void Memo::clearMarks(MarkLayer layer)
{
    if (markIndicator(layer) < 0)
        return;
    SendScintilla(SCI_SETINDICATORCURRENT, markIndicator(layer));
    SendScintilla(SCI_INDICATORCLEARRANGE, 0L, SendScintilla(SCI_GETLENGTH));
}

// Keeps the changed range in the text as it will be after this change, from the events before
// each insertion and removal: constant work whatever the text's length.
void Memo::noteChange(long position, int type, long length)
{
    const bool inserting = type & SC_MOD_BEFOREINSERT;
    const long end = inserting ? position + length : position;
    if (changedStart_ < 0) {
        changedStart_ = position;
        changedEnd_ = end;
        return;
    }
    changedStart_ = std::min(changedStart_, position);
    if (inserting)
        changedEnd_ = changedEnd_ < position ? end : changedEnd_ + length;
    else if (changedEnd_ > position)
        changedEnd_ = std::max(position, changedEnd_ - length);
    else
        changedEnd_ = position;
}

void Memo::goToPlace(int line, int column)
{
    const long position = placePosition(line, column);
    SendScintilla(SCI_GOTOPOS, position);
    SendScintilla(SCI_SCROLLCARET);
}

void Memo::SetQuietLine(const QString& line)
{
    quietLine_ = line;
    setAccessibleDescription(line);
    disconnect(quietLineEnds_);
    removeEventFilter(this);
    if (!line.isEmpty()) {
        quietLineEnds_ = connect(this, &Memo::edited, this, [this] { SetQuietLine({}); });
        installEventFilter(this);
    }
    viewport()->update();
}

void Memo::paintEvent(QPaintEvent* event)
{
    QsciScintilla::paintEvent(event);
    if (quietLine_.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int x = int(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, 0L));
    const int y = int(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, 0L));
    const int height = int(SendScintilla(SCI_TEXTHEIGHT, 0UL));
    painter.drawText(QRect(x, y, viewport()->width() - x, height), Qt::AlignLeft | Qt::AlignVCenter,
                     quietLine_);
}

// Watches the editor's own keys while the quiet line shows: the first one takes it away.
bool Memo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::KeyPress)
        SetQuietLine({});
    return QsciScintilla::eventFilter(watched, event);
}

} // namespace pagoro
