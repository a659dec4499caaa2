// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageSearch.h"

namespace pagoro {

using Sci = QsciScintillaBase;

namespace {

// Finds and replaces through Scintilla's target, a range the editor keeps apart from the
// selection. searchIn sets it to the stretch to be searched, a hit narrows it to the match, and
// the callers then select or replace what it covers. The search flags are editor state too, so
// they are set before the first search of a call. FindText starts from the selection, ReplaceFound
// works on the selection and leaves the next match to FindText, and ReplaceEvery walks the whole
// text.
int searchFlags(SearchOptions options)
{
    return (options.matchCase ? Sci::SCFIND_MATCHCASE : 0) |
           (options.wholeWords ? Sci::SCFIND_WHOLEWORD : 0);
}

// Scintilla searches backwards when `from` lies after `to`.
long searchIn(Memo& editor, const QByteArray& wanted, long from, long to)
{
    editor.SendScintilla(Sci::SCI_SETTARGETRANGE, from, to);
    // Gives the start of the match, or a negative number if there is none. Positions and lengths
    // count bytes, not characters.
    return editor.SendScintilla(Sci::SCI_SEARCHINTARGET, std::size_t(wanted.size()),
                                wanted.constData());
}

} // namespace

Found FindText(Memo& editor, const QString& text, SearchOptions options, bool backwards)
{
    const QByteArray wanted = editor.AsShown(text);
    if (wanted.isEmpty())
        return Found::Nothing;
    editor.SendScintilla(Sci::SCI_SETSEARCHFLAGS, searchFlags(options));
    const long length = editor.SendScintilla(Sci::SCI_GETLENGTH);
    const long from =
        editor.SendScintilla(backwards ? Sci::SCI_GETSELECTIONSTART : Sci::SCI_GETSELECTIONEND);
    Found found = Found::Ahead;
    if (searchIn(editor, wanted, from, backwards ? 0 : length) < 0) {
        found = Found::AfterWrapping;
        // The second pass covers the whole text, not just the part left over, so a selected match
        // that is the only one is found again. With "abc" selected as the whole text, the first
        // pass searches 3 to 3 and fails, the second 0 to 3 and hits.
        if (searchIn(editor, wanted, backwards ? length : 0, backwards ? 0 : length) < 0)
            return Found::Nothing;
    }
    editor.SendScintilla(Sci::SCI_SETSEL, editor.SendScintilla(Sci::SCI_GETTARGETSTART),
                         editor.SendScintilla(Sci::SCI_GETTARGETEND));
    return found;
}

Found ReplaceFound(Memo& editor, const QString& text, const QString& replacement,
                   SearchOptions options)
{
    const QByteArray wanted = editor.AsShown(text);
    if (wanted.isEmpty())
        return Found::Nothing;
    editor.SendScintilla(Sci::SCI_SETSEARCHFLAGS, searchFlags(options));
    const long start = editor.SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long end = editor.SendScintilla(Sci::SCI_GETSELECTIONEND);
    // The selection counts as a match only if the hit fills it exactly. Looking for "an", a
    // selected "ban" fails as the hit starts one byte late, and "ant" as it ends one byte early;
    // the call then only moves on.
    if (start != end && searchIn(editor, wanted, start, end) == start &&
        editor.SendScintilla(Sci::SCI_GETTARGETEND) == end) {
        const QByteArray with = editor.AsTyped(replacement);
        editor.SendScintilla(Sci::SCI_REPLACETARGET, std::size_t(with.size()), with.constData());
        // The target now spans the new text. With the caret behind it, the search below does not
        // start inside the replacement.
        editor.SendScintilla(Sci::SCI_GOTOPOS, editor.SendScintilla(Sci::SCI_GETTARGETEND));
    }
    return FindText(editor, text, options, false);
}

int ReplaceEvery(Memo& editor, const QString& text, const QString& replacement,
                 SearchOptions options)
{
    const QByteArray wanted = editor.AsShown(text);
    if (wanted.isEmpty())
        return 0;
    const QByteArray with = editor.AsTyped(replacement);
    editor.SendScintilla(Sci::SCI_SETSEARCHFLAGS, searchFlags(options));
    int count = 0;
    editor.SendScintilla(Sci::SCI_BEGINUNDOACTION);
    // The length is read anew each round because a replacement can change it. Replacing "a" by
    // "aa" in "aa" goes on from 2 with length 3, then from 4 with length 4, and ends with a count
    // of 2. Going on behind the new text keeps it from being matched again.
    for (long from = 0;
         searchIn(editor, wanted, from, editor.SendScintilla(Sci::SCI_GETLENGTH)) >= 0; ++count) {
        editor.SendScintilla(Sci::SCI_REPLACETARGET, std::size_t(with.size()), with.constData());
        from = editor.SendScintilla(Sci::SCI_GETTARGETEND);
    }
    editor.SendScintilla(Sci::SCI_ENDUNDOACTION);
    return count;
}

} // namespace pagoro
