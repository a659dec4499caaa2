// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

class QAction;
class QWidget;

namespace pagoro {

// The file the browser shows: Vorschau.html in a folder that only the user may enter, "pagoro"
// in XDG_RUNTIME_DIR or, without that, the program's cache folder.
std::string PreviewFilePath();

// Writes the page's preview copy (see PreviewPage) and has the user's web browser show it, the one
// the desktop names for web addresses rather than the program for HTML files, which may be an
// editor. Relative names resolve in the folder of pagePath or, without one, in the current
// directory. Throws CreateFailed or WriteFailed when the copy cannot be written, BrowserFailed
// when no browser starts.
void ShowInBrowser(std::string_view page, const std::string& pagePath,
                   std::string_view charset = "windows-1252");

// "Im Browser ansehen" on F5 anywhere in the window, not in the program's other windows.
QAction* NewPreviewAction(QWidget* window);

} // namespace pagoro
