// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocumentBuffer.h"

#include "AppError.h"
#include "TextDigest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace pagoro {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

// Appends scan the whole text, so this runs at memory speed: a lone CR at i, or a lone LF at
// i + 1, is exactly a pair of neighbours where "byte i is CR" and "byte i + 1 is LF" differ.
// The loop has no branches, so the compiler turns it into vector instructions; the sum is kept in
// 32 bits over short stretches, which vectorises better than a 64-bit one.
constexpr std::size_t kStretch = 4096;

std::uint32_t loneInStretch(const unsigned char* bytes, std::size_t start, std::size_t stop)
{
    std::uint32_t lone = 0;
    for (std::size_t i = start; i < stop; ++i)
        lone += (bytes[i] == CR) != (bytes[i + 1] == LF);
    return lone;
}

const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::size_t countLoneBreaks(std::string_view text)
{
    const std::size_t size = text.size();
    if (size == 0)
        return 0;
    const auto* const bytes = bytesOf(text);
    std::size_t lone = std::size_t(bytes[0] == LF) + std::size_t(bytes[size - 1] == CR);
    for (std::size_t start = 0; start + 1 < size; start += kStretch)
        lone += loneInStretch(bytes, start, std::min(size - 1, start + kStretch));
    return lone;
}

// The first lone CR or LF, as countLoneBreaks sees them, or npos: the text before it stays as it
// is whatever follows.
std::size_t firstLoneBreak(std::string_view text)
{
    const std::size_t size = text.size();
    if (size == 0)
        return std::string_view::npos;
    const auto* const bytes = bytesOf(text);
    if (bytes[0] == LF)
        return 0;
    for (std::size_t start = 0; start + 1 < size; start += kStretch) {
        const std::size_t stop = std::min(size - 1, start + kStretch);
        if (loneInStretch(bytes, start, stop) == 0)
            continue;
        for (std::size_t i = start;; ++i)
            if ((bytes[i] == CR) != (bytes[i + 1] == LF))
                return bytes[i] == CR ? i : i + 1;
    }
    return bytes[size - 1] == CR ? size - 1 : std::string_view::npos;
}

} // namespace

void LineBreakNormaliser::Add(std::string_view text, std::string& out)
{
    if (text.empty())
        return;
    std::size_t run = 0; // start of the bytes not yet copied
    if (std::exchange(crBefore_, false)) {
        out.append("\r\n");
        run = text[0] == LF ? 1 : 0;
    }
    if (text.back() != CR && countLoneBreaks(text.substr(run)) == 0) {
        out.append(text.substr(run));
        return;
    }
    for (std::size_t i = run; i < text.size(); ++i) {
        const char c = text[i];
        if (c != CR && c != LF)
            continue;
        out.append(text.substr(run, i - run));
        if (c == CR && i + 1 == text.size()) {
            crBefore_ = true;
            return;
        }
        out.append("\r\n");
        if (c == CR && text[i + 1] == LF)
            ++i;
        run = i + 1;
    }
    out.append(text.substr(run));
}

void LineBreakNormaliser::End(std::string& out)
{
    if (std::exchange(crBefore_, false))
        out.append("\r\n");
}

std::string NormaliseLineBreaks(std::string text)
{
    const std::size_t lone = countLoneBreaks(text);
    if (lone == 0)
        return text;

    std::string result;
    result.reserve(text.size() + lone);
    LineBreakNormaliser normaliser;
    normaliser.Add(text, result);
    normaliser.End(result);
    return result;
}

namespace {

// An opened text's bytes read a second time, as the editor keeps them: line breaks made whole,
// nothing from a NUL on. Whether they are the bytes of the first reading is known at their end.
class ReadAgain : public TextSlices {
public:
    ReadAgain(TextSlices& file, const TextDigest& first) : file_(file), first_(first) {}

    bool Next(std::string& slice) override
    {
        slice.clear();
        started_ = true;
        std::string read;
        while (slice.empty() && !ended_) {
            if (!file_.Next(read)) {
                normaliser_.End(slice);
                ended_ = true;
                break;
            }
            if (const std::size_t nul = read.find('\0'); nul != std::string::npos) {
                read.resize(nul);
                normaliser_.Add(read, slice);
                normaliser_.End(slice);
                ended_ = true;
                break;
            }
            normaliser_.Add(read, slice);
        }
        digest_.Add(slice);
        return !slice.empty();
    }

    // True also when the editor took the text as it was and never read again.
    bool Intact() const { return !started_ || (ended_ && digest_.Made() == first_); }

private:
    TextSlices& file_;
    const TextDigest first_;
    LineBreakNormaliser normaliser_;
    TextDigest::Maker digest_;
    bool started_ = false;
    bool ended_ = false;
};

} // namespace

bool TextEditor::loadText(std::string text, TextSlices& again)
{
    static_cast<void>(again);
    return replaceText(std::move(text));
}

DocumentBuffer::DocumentBuffer(TextEditor& editor, Kind kind) : editor_(editor), kind_(kind)
{
    if (kind_ == Kind::Page)
        editor_.readEncodingFrom(encoding_);
}

void DocumentBuffer::Open(std::string text) { load(std::move(text), nullptr); }

bool DocumentBuffer::Open(std::string text, TextSlices& again)
{
    return load(std::move(text), &again);
}

bool DocumentBuffer::load(std::string text, TextSlices* again)
{
    if (kind_ == Kind::Text) {
        SetText(std::move(text));
        return true;
    }
    // The user's last edits are read in the encoding they were typed in.
    const std::string& current = editor_.text();
    const PageEncoding before = encoding_;
    const FileForm form = FileFormOf(text);
    // The editor keeps nothing after a NUL, but UTF-16 has them everywhere.
    encoding_.Open(form == FileForm::AsHeld ? std::string_view(text).substr(0, text.find('\0'))
                                            : std::string_view(text),
                   form);
    if (form != FileForm::AsHeld) {
        // The editor holds what it reads again as it is: it looks at these bytes once only.
        text = Utf16AsUtf8(text, form);
        again = nullptr;
    }
    text = NormaliseLineBreaks(std::move(text));
    // The same bytes in another encoding are other characters for the editor.
    if (encoding_.Get() == before.Get() && text == current)
        return true;
    std::optional<ReadAgain> same;
    if (again)
        same.emplace(*again, TextDigest::Of(std::string_view(text).substr(0, text.find('\0'))));
    if (!(same ? editor_.loadText(std::move(text), *same) : editor_.replaceText(std::move(text)))) {
        encoding_ = before;
        throw BufferFull();
    }
    return !same || same->Intact();
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// A UTF-16 file always starts with its byte order mark: without it no program would take the file
// for UTF-16 again. Where the user deleted the mark in the editor, it is written all the same.
std::string markUnlessHeld(std::string_view held, FileForm form)
{
    return held.starts_with(kUtf8Mark) ? std::string() : std::string(Utf16Mark(form));
}

// The editor's UTF-8 as UTF-16, a slice at a time; a character cut at the end of a slice waits for
// the next one.
class Utf16Slices : public TextSlices {
public:
    Utf16Slices(std::unique_ptr<TextSlices> held, FileForm form)
        : held_(std::move(held)), form_(form)
    {
    }

    bool Next(std::string& slice) override
    {
        slice.clear();
        std::string read;
        while (slice.empty() && !ended_) {
            read.clear();
            ended_ = !held_->Next(read);
            rest_ += read;
            if (!marked_) {
                if (rest_.size() < kUtf8Mark.size() && !ended_)
                    continue;
                marked_ = true;
                slice = markUnlessHeld(rest_, form_);
            }
            std::string_view left(rest_);
            AppendUtf8AsUtf16(slice, left, form_, !ended_);
            rest_ = std::string(left);
        }
        return !slice.empty();
    }

private:
    std::unique_ptr<TextSlices> held_;
    const FileForm form_;
    std::string rest_;
    bool ended_ = false;
    bool marked_ = false;
};

} // namespace

std::string DocumentBuffer::GetText() const
{
    if (encoding_.Form() == FileForm::AsHeld)
        return editor_.takeText();
    std::string_view held = editor_.text();
    std::string bytes = markUnlessHeld(held, encoding_.Form());
    AppendUtf8AsUtf16(bytes, held, encoding_.Form());
    return bytes;
}

std::unique_ptr<TextSlices> DocumentBuffer::GetTextInSlices(std::size_t size) const
{
    if (encoding_.Form() == FileForm::AsHeld)
        return editor_.slices(size);
    return std::make_unique<Utf16Slices>(editor_.slices(size), encoding_.Form());
}

void DocumentBuffer::SetText(std::string text)
{
    text = NormaliseLineBreaks(std::move(text));
    if (text == editor_.text())
        return;
    if (!editor_.replaceText(std::move(text)))
        throw BufferFull();
    followDeclaration();
}

void DocumentBuffer::Clear()
{
    editor_.clear();
    encoding_.Reset();
    file_.clear();
}

void DocumentBuffer::AppendLine(std::string_view piece)
{
    if (!appendNormalised(piece, "\r"))
        throw BufferFull();
}

void DocumentBuffer::AppendInline(std::string_view piece)
{
    if (!appendNormalised(piece))
        throw BufferFull();
}

void DocumentBuffer::AppendRaw(std::string_view piece)
{
    if (piece.empty())
        return;
    const std::size_t keep = editor_.text().size();
    if (editor_.appendText(keep, asHeld(piece)))
        followDeclaration();
}

// Normalising the whole text changes nothing before its first lone line break: only the text
// from there on, with the piece, is normalised, and the editor keeps what that shares with its
// text and takes the rest. That is the piece itself, unless a line break of the user's before it
// changed.
bool DocumentBuffer::appendNormalised(std::string_view piece, std::string_view tail)
{
    const std::string& current = editor_.text();
    const std::size_t from = std::min(firstLoneBreak(current), current.size());
    std::string end = current.substr(from);
    end.append(asHeld(piece)).append(tail);
    end = NormaliseLineBreaks(std::move(end));
    const std::string_view before = std::string_view(current).substr(from);
    if (end == before)
        return true;
    const auto shared = std::mismatch(before.begin(), before.end(), end.begin(), end.end());
    const auto kept = std::size_t(shared.second - end.begin());
    if (!editor_.appendText(from + kept, std::string_view(end).substr(kept)))
        return false;
    followDeclaration();
    return true;
}

// The editor keeps what it shows and converts it by the new encoding from then on.
void DocumentBuffer::followDeclaration()
{
    if (kind_ == Kind::Page)
        encoding_.Follow(editor_.text());
}

// Pieces are Windows-1252; a UTF-8 page takes them as its own characters, a page of another
// encoding as character references.
std::string DocumentBuffer::asHeld(std::string_view piece) const
{
    if (encoding_.Get() == Encoding::Windows1252)
        return std::string(piece);
    std::string converted;
    if (encoding_.Get() == Encoding::Utf8)
        AppendWindows1252AsUtf8(converted, piece);
    else
        AppendWindows1252AsAscii(converted, piece);
    return converted;
}

} // namespace pagoro
