// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AppError.h"
#include "RecoveryFolder.h"
#include "TextDigest.h"
#include "TextEditor.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pagoro {

// Writes a page's snapshots to its file in the recovery folder on a thread of its own, one write
// at a time; a snapshot still waiting is replaced by a later one. A failure is reported on
// standard error, once per program run, and to whoever waits for that write.
class RecoveryWriter {
public:
    // Makes the folder and tidies it, on the writer's thread. room is called on the writer's
    // thread when a text handed over in slices may take the next one (see AddSlice).
    explicit RecoveryWriter(std::string folder, std::function<void()> room = {});
    // Finishes the work already asked for. A writer that makes no progress for a few seconds is
    // left behind: a program must end even when its folder hangs.
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    using Ticket = std::uint64_t;

    // Writes the text to the page's file; without a file yet, to a new one named by firstKept.
    // The text is let go once written.
    Ticket Write(std::shared_ptr<const std::string> text, std::time_t firstKept);
    // When the last text written is still in its file, or is about to be, the ticket to wait for;
    // nothing when its write failed or its file has gone.
    std::optional<Ticket> Intact() const;
    // A text for the page's file as Write takes it, handed over a slice at a time so that only a
    // few slices of it are ever held; one such text at a time. It ends with EndSlices, or is
    // dropped and leaves the file as it was.
    void BeginSlices(std::time_t firstKept);
    // Takes the slice, unless kSlicesAhead are still waiting: then it is left as it is, and room
    // is called once one more can go.
    bool AddSlice(std::string& slice);
    Ticket EndSlices();
    void DropSlices();
    // Returns when AddSlice takes a slice, or the text is no longer taken.
    void WaitForRoom();
    static constexpr std::size_t kSlicesAhead = 2;

    // Writes a text to a file of its own, named by the time and the window it comes from.
    void WriteApart(std::shared_ptr<const std::string> text, std::string window);
    // Ends the page's file, removing it if asked unless it is the spared one: the next write starts
    // a new file.
    void Close(bool remove, std::string spared = {});
    // Names the kept file in this program's lock, unless another running program keeps it. False
    // also when the writer has not done so within the time.
    bool Claim(const std::string& name, std::chrono::milliseconds time);
    // Takes the claimed file as the page's file, holding what was last written.
    Ticket Adopt(std::string name);
    // Returns when everything asked for so far is done.
    void Wait();

    struct Outcome {
        int error = kNoAnswer; // 0, a system error number or one of RecoveryFolder.h's
        std::string file;      // where the text went
    };
    // The outcome of the write with that ticket, or of a later one that replaced it; kNoAnswer
    // when it has not finished within the time.
    Outcome WaitFor(Ticket ticket, std::chrono::milliseconds time);

    const std::string& folder() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// What becomes of one page's text: the program tells it what the user did with the page, and
// it keeps an unsaved page in the recovery folder. A page is unsaved when its bytes differ from
// those last loaded or saved (at start: from the empty page); an empty page is never kept. It
// holds no copy of a page: only digests, and the snapshot on its way to the file.
class PageRecovery {
public:
    // room as for RecoveryWriter: a snapshot in slices may go on (ContinueKeeping). It is also
    // called on the owner's thread, after a few slices, so that other work gets its turn.
    explicit PageRecovery(std::string folder, std::function<void()> room = {});
    ~PageRecovery();
    PageRecovery(const PageRecovery&) = delete;
    PageRecovery& operator=(const PageRecovery&) = delete;

    // A snapshot of the page: written if unsaved and different from what was last kept, or
    // written again if that write failed or its file has gone.
    void Keep(std::string text);
    // The same for a page read in slices while the writer takes them: a long page is never held
    // whole beside its editor. It goes on in ContinueKeeping whenever room is called, and is
    // dropped, unwritten, by DropKeeping or any other call that changes what is kept.
    void BeginKeeping(std::unique_ptr<TextSlices> page);
    void ContinueKeeping();
    void DropKeeping();
    bool Keeping() const { return slicing_ != nullptr; }
    // The size of the slices that a snapshot is read in.
    static constexpr std::size_t kSlice = 256 * 1024;
    // The page has not changed since the last snapshot: true when nothing needs writing, false
    // when Keep needs the text again (its write failed or its file has gone).
    bool KeepUnchanged() const;
    // Keeps an unsaved page now and waits at most the time for it. Returns 0 when the page is
    // kept or needs no keeping, else why not (see KeepFailureReason); file tells where it went.
    int Secure(const std::string& text, std::chrono::milliseconds time,
               std::string* file = nullptr);
    // The page is cleared or the program ends: an unsaved page is kept and its file finished.
    void Discard(std::string text);
    // The page was replaced by a loaded file's text.
    void Replaced(std::string old, const TextDigest& loaded);
    // Before the file at the path replaces the page: the name of the kept file it is, when this
    // program may keep the page on in it (no other running program keeps it).
    std::optional<std::string> Claim(const std::string& path);
    // The page was replaced by the text of the kept file it claimed, which stays the page's file
    // until its text is saved elsewhere: written on every change, left as it is when the page goes.
    void Adopted(std::string old, const TextDigest& loaded, const std::string& name);
    // The page was written to a file.
    void Saved(std::string_view text);
    // Another window's text, kept in a file of its own that names the window.
    void KeepApart(std::string text, std::string window);

    bool Unsaved(std::string_view text) const { return TextDigest::Of(text) != baseline_; }
    // Returns when every file is written, a snapshot under way included.
    void Flush();
    const std::string& folder() const { return writer_.folder(); }

private:
    // The ticket of the last write when it holds the same text and is intact.
    std::optional<RecoveryWriter::Ticket> keptAs(const TextDigest& digest) const;
    RecoveryWriter::Ticket startWrite(const TextDigest& digest, std::string text);
    // Ends the page's file; it goes if the text it followed is in a file of the user's.
    void finish(std::string text, bool inAFile, const std::string& spared = {});

    struct Slicing;
    void endKeeping();

    TextDigest baseline_;
    std::optional<TextDigest> kept_;
    std::unique_ptr<Slicing> slicing_;
    std::function<void()> room_;
    bool fileOpen_ = false;
    RecoveryWriter writer_;
};

// "Seite konnte nicht gesichert werden: <reason>".
AppError PageNotKept(int error);

// Writes the text, for the user alone, to "Pagoro-Wiederherstellung JJJJ-MM-TT HH-MM-SS.html" in
// the folder, or with the window's name after the time, for when the recovery folder failed and
// nobody can be asked. Returns the path, or an empty string with the error number in error.
std::string WriteFallbackFile(const std::string& folder, const std::string& text, int& error,
                              std::string_view window = {});

} // namespace pagoro
