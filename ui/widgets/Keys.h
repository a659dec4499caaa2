// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyEvent>

namespace pagoro {

// Return or the keypad's Enter.
inline bool IsEnter(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// Enter with no modifier held: the key that clicks a focused or default button.
inline bool IsPlainEnter(const QKeyEvent& key)
{
    return IsEnter(key) && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace pagoro
