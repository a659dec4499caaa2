// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AppError.h"
#include "DocumentBuffer.h"

#include <cstddef>
#include <optional>
#include <string>

// Document files hold the bytes of a document's text and nothing else. Paths are the operating
// system's bytes.
namespace pagoro {

// Replaces the document's text with the file's bytes, as Open does. Throws OpenFailed, the
// document unchanged, when the path names no readable regular file; BufferFull propagates, and
// comes before a byte is read when the file's size is beyond the editor's capacity. A file that
// reports no size (under /proc) is read to its end, up to that capacity. A file
// that changes while it is read is read again from an empty page; should that reading fail, the
// document is left empty.
//
// A file with a NUL is loaded up to it, after its whole bytes were kept in the recovery folder
// (PageNotKept, nothing loaded, when they could not be); what the user is told then is returned
// (CutAtNul), to be shown once the page is in place. The path becomes the document's file.
std::optional<AppError> LoadDocument(DocumentBuffer& document, const std::string& path);

// An editor that fills itself from the file read a second time gets it in slices of this size.
// They are held beside the whole page for a moment, with what they become on the way.
inline constexpr std::size_t kSecondReadingSlice = std::size_t(1) << 16;

// Writes the document's text to the file as ReplaceFileContents does (see SafeReplace.h): a
// failed or killed save leaves the old file as it was. The path becomes the document's file.
void SaveDocument(DocumentBuffer& document, const std::string& path);

} // namespace pagoro
