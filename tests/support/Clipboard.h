// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

// Puts text on the real X clipboard (or the mouse selection), as another program would.
inline void putOnClipboard(const QString& text, QClipboard::Mode mode = QClipboard::Clipboard)
{
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, mode);
}
