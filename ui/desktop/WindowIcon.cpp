// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowIcon.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace pagoro {

// Gathers the compiled-in pictures of all sizes into one icon. The same index pairs a size with
// its pixels, so a size of 16 reads 256 words.
QIcon WindowIcon()
{
    QIcon icon;
    for (std::size_t i = 0; i < std::size(kWindowIconSizes); ++i) {
        const int size = kWindowIconSizes[i];
        const QImage picture(reinterpret_cast<const uchar*>(kWindowIconPixels[i]), size, size,
                             QImage::Format_ARGB32);
        icon.addPixmap(QPixmap::fromImage(picture));
    }
    return icon;
}

} // namespace pagoro
