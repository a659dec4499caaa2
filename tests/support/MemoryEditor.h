// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextEditor.h"

#include <cstddef>
#include <string>
#include <string_view>

// An editor that holds its text in memory and behaves as the page editor does towards a buffer:
// it keeps the bytes before a NUL and every other byte as given, lone CR and LF included, refuses
// texts over its capacity and then keeps the old text. So the buffer's own rules show.
class MemoryEditor : public pagoro::TextEditor {
public:
    explicit MemoryEditor(std::size_t capacity = 1 << 20) : capacity_(capacity) {}

    const std::string& text() const override { return text_; }
    std::size_t capacity() const override { return capacity_; }

    bool replaceText(std::string text) override
    {
        ++replacements;
        if (const auto nul = text.find('\0'); nul != std::string::npos)
            text.resize(nul);
        if (text.size() > capacity_)
            return false;
        text_ = std::move(text);
        return true;
    }

    // As the page editor does when it may: the text is only looked at, and what is kept is read
    // again from the slices.
    bool loadText(std::string text, pagoro::TextSlices& again) override
    {
        if (!readsAgain)
            return TextEditor::loadText(std::move(text), again);
        ++replacements;
        if (text.substr(0, text.find('\0')).size() > capacity_)
            return false;
        text_.clear();
        for (std::string slice; again.Next(slice);)
            text_ += slice;
        return true;
    }

    // Counted with the replacements: both are text handed to the editor.
    bool appendText(std::size_t keep, std::string_view piece) override
    {
        ++replacements;
        ++appends;
        piece = piece.substr(0, piece.find('\0'));
        if (keep + piece.size() > capacity_)
            return false;
        text_.resize(keep);
        text_ += piece;
        return true;
    }

    void clear() override
    {
        ++replacements;
        text_.clear();
    }

    void suspendRedraw() override { ++suspended; }
    void resumeRedraw() override { --suspended; }

    // What the user typed: goes in without the buffer's rules.
    void type(const std::string& typed) { text_ += typed; }

    bool readsAgain = false;
    int replacements = 0;
    int appends = 0;
    int suspended = 0;

private:
    std::size_t capacity_;
    std::string text_;
};
