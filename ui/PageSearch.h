// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Memo.h"

#include <QString>

// Finding and replacing in the page editor, for the find window. The text to find is matched as
// the page shows it (Memo::AsShown) and replacements go in as typed text does (Memo::AsTyped). A
// match found is selected and shown.
namespace pagoro {

struct SearchOptions {
    bool matchCase = false;
    bool wholeWords = false;
};
enum class Found { Nothing, Ahead, AfterWrapping };

// From the end of the selection on, or backwards from its start; past the end of the text it
// goes on from the other end.
Found FindText(Memo& editor, const QString& text, SearchOptions options, bool backwards);
// Replaces the selection when it is a match, then finds the next one.
Found ReplaceFound(Memo& editor, const QString& text, const QString& replacement,
                   SearchOptions options);
// Replaces every match as one undo step; returns how many there were.
int ReplaceEvery(Memo& editor, const QString& text, const QString& replacement,
                 SearchOptions options);

} // namespace pagoro
