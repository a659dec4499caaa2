// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"

#include <string>
#include <string_view>

// Document files hold the bytes of a document's text and nothing else. Paths are the operating
// system's bytes.
namespace pagoro {

// Replaces the document's text with the file's bytes, as Open does. Throws OpenFailed, the
// document unchanged, when the path names no readable regular file; BufferFull propagates.
void LoadDocument(DocumentBuffer& document, const std::string& path);

// Writes the document's text to the file, replacing any file of that name. A regular file is
// replaced as a whole, so that a failed or killed save leaves the old file as it was; links stay
// links, and the file keeps its owner, group, mode, ACL and extended attributes. Where those
// cannot be kept, the folder takes no new file, or the file has other hard links, it is written in
// place, with its old bytes written back when the new ones cannot be. Devices and FIFOs are
// written in place, where a failed write cannot be undone. Throws CreateFailed, with nothing
// changed, or WriteFailed. Safe to call from any thread.
void SaveDocument(const DocumentBuffer& document, const std::string& path);

// The same for bytes held apart from any document, e.g. a copy taken for another thread.
void WriteDocumentFile(const std::string& path, std::string_view text);

} // namespace pagoro
