// SPDX-License-Identifier: GPL-3.0-or-later
#include "ByteCacheEditor.h"

#include <algorithm>
#include <utility>

namespace pagoro {

// Keeps a byte copy of the widget's text that lasts until the event loop next runs the
// zero-interval timer. Replacing, appending and clearing change the widget first through the
// virtual hooks, then the copy, and end in holding(), except when loadBytesAgain() has done the
// load: then no copy is kept.
ByteCacheEditor::ByteCacheEditor()
{
    release_.setSingleShot(true);
    release_.setInterval(0);
    QObject::connect(&release_, &QTimer::timeout, [this] {
        // Swapping with a temporary gives the memory back; clear() could keep it allocated.
        std::string().swap(bytes_);
        cached_ = false;
    });
}

const std::string& ByteCacheEditor::text() const
{
    if (!cached_ || edited_ || !bytesCurrent()) {
        bytes_ = readBytes();
        holding();
    }
    return bytes_;
}

std::string ByteCacheEditor::takeText() const
{
    text();
    release_.stop();
    // The next text() must read the widget again, not return the emptied string.
    cached_ = false;
    return std::exchange(bytes_, {});
}

bool ByteCacheEditor::replaceText(std::string text) { return replace(std::move(text), nullptr); }

bool ByteCacheEditor::loadText(std::string text, TextSlices& again)
{
    return replace(std::move(text), &again);
}

bool ByteCacheEditor::replace(std::string text, TextSlices* again)
{
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    // Checked before anything is touched, so a refusal leaves widget and copy as they were.
    if (text.size() > capacity())
        return false;
    // The old text's bytes are not held while the widget takes the new one.
    release_.stop();
    std::string().swap(bytes_);
    cached_ = false;
    text = held(std::move(text));
    if (again && loadBytesAgain(text, *again)) {
        // Nothing beside the widget: its bytes are read from it when they are needed.
        edited_ = false;
        bytesInSync();
        return true;
    }
    loadBytes(text);
    bytes_ = std::move(text);
    holding();
    return true;
}

bool ByteCacheEditor::appendText(std::size_t keep, std::string_view piece)
{
    piece = piece.substr(0, piece.find('\0'));
    const std::string& current = text();
    keep = std::min(keep, current.size());
    if (keep + piece.size() > capacity())
        return false;
    std::string tail(piece);
    fitTail(current, keep, tail);
    if (std::string_view(current).substr(keep) == tail)
        return true;

    // current is bytes_ itself, so the widget must take the tail before bytes_ is cut.
    replaceTail(current, keep, tail);
    bytes_.resize(keep);
    bytes_.append(tail);
    holding();
    return true;
}

void ByteCacheEditor::clear()
{
    clearWidget();
    bytes_.clear();
    holding();
}

// Clears edited_ too, so a markEdited() made during the program's own change does not count as the
// user's.
void ByteCacheEditor::holding() const
{
    cached_ = true;
    edited_ = false;
    bytesInSync();
    release_.start();
}

} // namespace pagoro
