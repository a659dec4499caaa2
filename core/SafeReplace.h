// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Replacing a file's bytes so that a failed or killed write leaves the old ones. Paths are the
// operating system's bytes.
namespace pagoro {

// Writes the text to the file, replacing any file of that name. Only a regular file or a new name
// takes it: a FIFO, socket, device or folder is refused before a byte is written, and no open
// waits. In a sticky folder that others may write to, as /tmp, a file that is neither the user's
// nor the folder owner's is refused too, even to root. A regular file is replaced as a whole, so
// that a failed or killed write leaves the old file as it was; links stay links, and the file keeps
// its owner, group, mode, ACL and extended attributes. Where those cannot be kept, the folder takes
// no new file, or the file has other hard links, it is written in place: its old bytes are first
// copied into the recovery folder as a kept page, removed again once the file holds the new text or
// the old one again, and the write is refused when that copy cannot be made. The user's own named
// temporary files that a killed write left in the folder, untouched for a minute, are removed.
// Throws CreateFailed, with nothing changed, or WriteFailed; errno then holds the number of the
// call that failed. Safe to call from any thread.
void ReplaceFileContents(const std::string& path, std::string_view text);

} // namespace pagoro
