// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <iterator>

class QIcon;

namespace pagoro {

// The sizes the window icon comes in, for the title bar, the task bar and the window switcher.
inline constexpr int kWindowIconSizes[] = {16, 24, 32, 48, 64, 128};

// The pixels of each size, row by row, as 0xAARRGGBB. They are drawn from the menu icon's SVG
// when the program is built (see RenderIcon.cpp), so that a start of the program loads no SVG
// renderer to draw them again.
extern const std::uint32_t* const kWindowIconPixels[std::size(kWindowIconSizes)];

QIcon WindowIcon();

} // namespace pagoro
