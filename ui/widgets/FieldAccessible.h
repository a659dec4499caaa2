// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pagoro {

// Registers what a screen reader reads and edits of a field (LineEdit): its text, selection and
// caret, and edits made through the reader, which go in as typed text does. Once is enough.
void InstallFieldAccessibility();

} // namespace pagoro
