// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The copy of a page that the browser shows. Its file lies elsewhere, so the copy names the
// page's folder for relative names, and it names the page's code page for a browser that would
// guess another.
namespace pagoro {

// The page's bytes with a meta element naming the charset and a base element for the folder (an
// absolute path in the system's bytes) where the browser's parser begins the head: just after the
// opening head tag, or, without one, after the DOCTYPE, comments and the html tag at the start.
// A page with a base element of its own that has an address keeps it, one that names its charset
// keeps that; markup inside comments, scripts and style sheets counts for nothing. Nothing else
// changes.
std::string PreviewPage(std::string_view page, std::string_view folder,
                        std::string_view charset = "windows-1252");

// The file URL of a folder: every byte but letters, digits, "-._~" and "/" percent-encoded, and
// a slash at the end.
std::string FolderUrl(std::string_view folder);

} // namespace pagoro
