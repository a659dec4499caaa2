// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The encodings a page is edited in. Windows-1252 is the program's own: its pieces of HTML and
// its fields' text are Windows-1252, with character references for whatever it lacks, and are
// converted where they enter a UTF-8 page.
//
// A page that declares any other encoding (ISO-8859-15, Shift_JIS, KOI8-R ...) is held byte for
// byte as a Windows-1252 page is, so that its bytes are kept exactly; everything beyond ASCII that
// goes into it is written as its character reference, which every such encoding carries
// unchanged.
//
// A page in UTF-16 (with its byte order mark) is edited as UTF-8 and written back in UTF-16 in
// its own byte order: the conversion is exact both ways, so the bytes of what was not edited come
// back as they were.
namespace pagoro {

enum class Encoding { Windows1252, Utf8, Other };

// How a page's file holds the text that the editor holds: as it is, or in UTF-16.
enum class FileForm { AsHeld, Utf16LittleEndian, Utf16BigEndian };

// UTF-16 in one byte order or the other for bytes that start with its byte order mark and are
// whole UTF-16 code units; bytes of an odd number are not UTF-16 and are held as they are.
FileForm FileFormOf(std::string_view bytes);
// The byte order mark a UTF-16 file starts with.
std::string_view Utf16Mark(FileForm form);

// UTF-16 bytes as UTF-8, the byte order mark included. A surrogate without its partner becomes
// the three bytes UTF-8 would give it, and back (the editor shows them as invalid bytes).
std::string Utf16AsUtf8(std::string_view bytes, FileForm form);

// UTF-8 as UTF-16, appended to `out`. What is no valid UTF-8 becomes U+FFFD, a byte each. When
// more follows, a sequence cut off at the end of `utf8` is left there for the next piece: `utf8`
// is cut to what was not converted.
void AppendUtf8AsUtf16(std::string& out, std::string_view& utf8, FileForm form, bool more = false);

// As a meta element names it: "windows-1252" or "utf-8"; a page of another encoding declares its
// own, and gets "windows-1252".
std::string_view EncodingName(Encoding encoding);

// The encoding a charset declaration names within the page's first 1024 bytes, in a
// <meta charset> or in a <meta http-equiv="Content-Type" content="...; charset=..."> (comments
// skipped, letter case ignored): UTF-8, Windows-1252 (also by the names browsers read as it,
// ISO-8859-1, latin1, US-ASCII), or Other for any other name. UTF-16, which no declaration can
// switch to, counts as none; nothing where no declaration is found.
std::optional<Encoding> DeclaredEncoding(std::string_view page);

// The encoding an opened page is edited in: UTF-8 when it starts with the UTF-8 byte order mark,
// declares UTF-8, or declares no charset at all and is valid UTF-8 with at least one multi-byte
// sequence; Other when it declares another encoding; else Windows-1252.
Encoding DetectEncoding(std::string_view page);

// The character of one Windows-1252 byte; the five bytes the code page leaves undefined stand for
// the C1 control characters of the same number, so that every byte has one.
char16_t Windows1252Character(unsigned char byte);

// One character as UTF-8, appended to `out`.
void AppendUtf8(std::string& out, char32_t c);

// Windows-1252 bytes as UTF-8, appended to `out`: every byte is one character, line breaks and
// NUL included.
void AppendWindows1252AsUtf8(std::string& out, std::string_view bytes);

// Windows-1252 bytes with every byte beyond ASCII as the character reference of its character
// ("&#8364;" for 0x80), appended to `out`.
void AppendWindows1252AsAscii(std::string& out, std::string_view bytes);

// The encoding of one page: decided when it is opened, Windows-1252 for a new page, and changed
// while the page is edited only by a change of its own declaration's text within the first 1024
// bytes (an undo or redo of the user's own edit of it included); a declaration that leaves those
// bytes and comes back, or enters them from further on, unchanged, changes nothing. On a page that
// starts with a byte order mark the declaration changes nothing: once the mark is deleted the
// page stays UTF-8, and from then on its declaration's changes count. A UTF-16 page stays UTF-16
// whatever it declares. Open takes the file's bytes.
class PageEncoding {
public:
    Encoding Get() const { return current_; }
    FileForm Form() const { return form_; }

    // The page as the editor holds it; its file is in the given form.
    void Open(std::string_view page, FileForm form);
    void Reset() { *this = PageEncoding(); }

    // Looks at the page's declaration after a change of its text; returns true when the encoding
    // changed with it.
    bool Follow(std::string_view page);

private:
    Encoding current_ = Encoding::Windows1252;
    FileForm form_ = FileForm::AsHeld;
    std::optional<Encoding> declared_;
};

} // namespace pagoro
