// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HtmlScanner.h"

#include <string_view>

// A light colouring of a page for lines too long for the full HTML highlighting: tags, attributes,
// values, comments, entities and the text of scripts and the like, with every word a run of its
// own. The editor measures a line in runs and keeps the widths of short ones, so a word that recurs
// costs a look-up, not a layout.
namespace pagoro {

// Text is the body's text only: the editor starts colouring again after any byte of it. RawText is
// the content of a script, a style sheet, a title and the like.
enum class MarkupPart : unsigned char { Text, Tag, Attribute, Value, Comment, Entity, RawText };

// Set in the part of every other word, so that two neighbouring words never merge into one run.
constexpr unsigned char kOtherWord = 0x80;

// `text` starts where text (not markup) begins, `otherWord` tells whether its first word carries
// kOtherWord; `parts` receives one byte for each byte of `text`: a MarkupPart, maybe with
// kOtherWord. Where `text` is cut from a longer page, the bytes at its end whose part depends on
// what follows are not Text.
void SplitIntoWordRuns(std::string_view text, bool otherWord, unsigned char* parts,
                       TextEnd end = TextEnd::Page);

// Whether the word after a byte of this part carries kOtherWord.
constexpr bool NextIsOtherWord(unsigned char part, char byte)
{
    const bool other = part & kOtherWord;
    return byte == ' ' || byte == '\t' ? !other : other;
}

} // namespace pagoro
