// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The folder where pages that were discarded unsaved, or open when the program died, are kept:
// one file per page, named by the local time its text was first kept, holding the page's bytes
// as a save would write them. Paths are the operating system's bytes.
//
// The folder is the user's alone: a folder of someone else's, a link or anything but a folder at
// its place is refused, wider modes are narrowed to 0700, and nothing in it is written through a
// link. Each running program holds a lock file of its own there that names the files it keeps, so
// that another program's tidying leaves them alone.
namespace pagoro {

// $XDG_STATE_HOME/pagoro/Wiederherstellung, or ~/.local/state/pagoro/Wiederherstellung where
// XDG_STATE_HOME is unset or no absolute path. Either argument may be null.
std::string RecoveryFolderPath(const char* stateHome, const char* home);
// The same from the environment.
std::string RecoveryFolderPath();
// $HOME where it is an absolute path, else the user's home folder from the password database, else
// an empty string.
std::string HomeFolder();

// "2026-12-16 14-05-09.html" for the first file of that second, "2026-12-16 14-05-09 (2).html"
// for the second, and so on. A text from another window than the page's has that window's name
// after the time: "2026-12-16 14-05-09 Text.html".
std::string RecoveryFileName(const std::tm& localTime, int number = 1,
                             std::string_view window = {});
bool IsRecoveryFileName(std::string_view name);

struct KeptFile {
    std::string name;
    std::time_t modified;
};

inline constexpr int kKeptDays = 30;
inline constexpr std::size_t kKeptFiles = 100;

// The kept files that go at start: those older than kKeptDays, and of the rest all but the
// newest kKeptFiles. A file dated after now counts as made now and ranks below every file with a
// date that has passed.
std::vector<std::string> FilesToRemove(std::vector<KeptFile> files, std::time_t now);

// Why keeping failed, beyond the system's error numbers.
inline constexpr int kUnsafeFolder = -1; // not the user's own real folder
inline constexpr int kNoAnswer = -2;     // the writer did not finish in time

// The reason shown to the user for an error number or one of the above: a few words of German.
std::string KeepFailureReason(int error);

// Makes the folder, and any missing folder above it, for the user alone (0700), and checks it as
// OpenRecoveryFolder does. False when it could not be made or is refused.
bool MakeRecoveryFolder(const std::string& folder);

// Makes and checks the folder and opens it. Returns the descriptor, or -1 with errno set
// (kUnsafeFolder when refused).
int OpenRecoveryFolder(const std::string& folder);

// Removes what FilesToRemove names among the folder's kept files, except files a running program
// names in its lock file; lock files of programs that have ended go too, and so do the user's own
// temporary files that no running program is writing. Other files stay. Files dated after now are
// dated now.
void TidyRecoveryFolder(const std::string& folder, std::time_t now);

// The name that the path, its links followed, has in the recovery folder; nothing when the folder
// it ends in is another. Folders are told apart as files (device and inode), so that every way
// to the recovery folder counts.
std::optional<std::string> NameInRecoveryFolder(const std::string& folder, const std::string& path);

// Throws before a save writes to a path in the recovery folder: the folder is the program's own,
// and what was saved there would be replaced or tidied away.
void RefuseSaveIntoRecoveryFolder(const std::string& path);

// Creates a new empty file for the user alone (0600), named by the time, and returns its path.
// Throws CreateFailed.
std::string CreateRecoveryFile(const std::string& folder, std::time_t firstKept);

// The same in an open folder, for a window's text when window is given. Returns the name, or an
// empty string with errno set.
std::string CreateKeptFile(int folder, std::time_t firstKept, std::string_view window = {});

class RecoveryLock;

// Writes the text to a new file of the user's alone (0600) and moves it over the named one, which
// is replaced as a name, never followed if it is a link. The lock names the temporary file as
// this program's. Returns 0 or the error number.
int ReplaceKeptFile(int folder, RecoveryLock& lock, const std::string& name, std::string_view text);

// The same for a text that comes in pieces: the named file holds its old text until Finish puts
// the whole new one in its place. Each call returns 0 or the error number; whatever is not
// finished leaves nothing behind.
class KeptFileReplacement {
public:
    KeptFileReplacement() = default;
    ~KeptFileReplacement();
    KeptFileReplacement(const KeptFileReplacement&) = delete;
    KeptFileReplacement& operator=(const KeptFileReplacement&) = delete;

    // The folder stays open until the end.
    int Begin(int folder, RecoveryLock& lock);
    int Write(std::string_view piece);
    int Finish(const std::string& name);

private:
    void cancel();

    int folder_ = -1;
    int fd_ = -1;
    std::string temporary_;
};

// Writes the text to a new file of that name for the user alone (0600): an existing name or link
// is refused. Returns 0 or the error number; nothing stays behind on failure.
int WriteNewPrivateFile(int folder, const std::string& name, std::string_view text);

// The lock a running program holds in the folder: while it lives, the files it names stay, and so
// do the temporary files named after it. Every call opens the folder anew; a folder that cannot be
// opened just keeps no lock.
class RecoveryLock {
public:
    RecoveryLock() = default;
    ~RecoveryLock() { Release(); }
    RecoveryLock(const RecoveryLock&) = delete;
    RecoveryLock& operator=(const RecoveryLock&) = delete;

    // Creates and locks the lock file if need be, also when the one held is no longer in the
    // folder. False, with errno set, when it cannot.
    bool Hold(int folder);
    // Adds the kept file's name to the lock file, holding it first if need be.
    bool Name(int folder, const std::string& keptFile);
    bool Names(const std::string& keptFile) const { return named_.contains(keptFile); }
    // A fresh name for a temporary file that the lock, once held, owns.
    std::string TemporaryName() const;
    // Removes the lock file and ends the lock.
    void Release();

private:
    // Ends the lock, keeping the names.
    void drop();
    bool heldIn(int folder) const;

    int fd_ = -1;
    int folder_ = -1;
    std::string name_;
    std::set<std::string> named_;
};

struct RunningPrograms {
    std::set<std::string> keptFiles; // the names their lock files hold
    std::set<std::string> locks;     // their lock files
};

// The running programs' lock files and the names they hold; removes the lock files of programs
// that ended.
RunningPrograms FindRunningPrograms(int folder);

} // namespace pagoro
