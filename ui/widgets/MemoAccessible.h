// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QsciScintillaBase;

namespace pagoro {

// Registers the page editor's accessible interface ahead of Scintilla's own, whose upkeep counts
// the text from its start on every change and caret move, even with no assistive tool running.
// Ours looks positions up per line. Call after Scintilla has registered its own.
void InstallMemoAccessibility();

// Assistive tools count in UTF-16 code units, Scintilla in bytes of UTF-8.
int TextOffset(const QsciScintillaBase& editor, long position);
long EditorPosition(const QsciScintillaBase& editor, int offset);

} // namespace pagoro
