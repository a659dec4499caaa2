// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLabel;
class QRadioButton;
class QWidget;

namespace pagoro {
class PlainMemo;
} // namespace pagoro

// The composer's two windows have the same instruction lines, options and editor.
namespace composer {

// line is 1 or 2.
QLabel* NewInstructionLine(QWidget* window, int line);
QRadioButton* NewOption(QWidget* window, const char* caption, int top, int width);
pagoro::PlainMemo* NewEditor(QWidget* window);

} // namespace composer
