// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The folder where pages that were discarded unsaved, or open when the program died, are kept:
// one file per page, named by the local time its text was first kept, holding the page's bytes
// as a save would write them. Paths are the operating system's bytes.
namespace pagoro {

// $XDG_STATE_HOME/pagoro/Wiederherstellung, or ~/.local/state/pagoro/Wiederherstellung where
// XDG_STATE_HOME is unset or no absolute path. Either argument may be null.
std::string RecoveryFolderPath(const char* stateHome, const char* home);
// The same from the environment.
std::string RecoveryFolderPath();

// "2026-12-16 14-05-09.html" for the first file of that second, "2026-12-16 14-05-09 (2).html"
// for the second, and so on.
std::string RecoveryFileName(const std::tm& localTime, int number = 1);
bool IsRecoveryFileName(std::string_view name);

struct KeptFile {
    std::string name;
    std::time_t modified;
};

inline constexpr int kKeptDays = 30;
inline constexpr std::size_t kKeptFiles = 100;

// The kept files that go at start: those older than kKeptDays, and of the rest all but the
// newest kKeptFiles.
std::vector<std::string> FilesToRemove(std::vector<KeptFile> files, std::time_t now);

// Makes the folder, and any missing folder above it, for the user alone (0700). False when it
// could not be made.
bool MakeRecoveryFolder(const std::string& folder);

// Removes what FilesToRemove names among the folder's kept files; other files stay.
void TidyRecoveryFolder(const std::string& folder, std::time_t now);

// Creates a new empty file for the user alone (0600), named by the time, and returns its path.
// Throws CreateFailed.
std::string CreateRecoveryFile(const std::string& folder, std::time_t firstKept);

} // namespace pagoro
