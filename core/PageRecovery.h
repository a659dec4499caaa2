// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pagoro {

// Writes a page's snapshots to its file in the recovery folder on a thread of its own, one write
// at a time; a snapshot still waiting is replaced by a later one. A failure is reported on
// standard error, once per program run, and never stops anything else.
class RecoveryWriter {
public:
    // Makes the folder and tidies it, on the writer's thread.
    explicit RecoveryWriter(std::string folder);
    // Finishes the work already asked for.
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    // Writes the text to the page's file; without a file yet, to a new one named by firstKept.
    void Write(std::shared_ptr<const std::string> text, std::time_t firstKept);
    // Ends the page's file, removing it if asked: the next write starts a new file.
    void Close(bool remove);
    // Returns when everything asked for so far is done.
    void Wait();

    const std::string& folder() const { return folder_; }

private:
    struct Job {
        enum class Kind { Tidy, Write, Close } kind;
        std::shared_ptr<const std::string> text;
        std::time_t when = 0;
        bool remove = false;
    };

    void queue(Job job);
    void run(std::stop_token stop);
    void perform(const Job& job);
    void write(const std::string& text, std::time_t firstKept);
    void report(const char* what);

    const std::string folder_;
    std::string file_; // the writer thread's alone
    bool reported_ = false;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    std::jthread thread_; // last: it starts once everything it uses exists
};

// What becomes of one page's text: the program tells it what the user did with the page, and
// it keeps an unsaved page in the recovery folder. A page is unsaved when its bytes differ from
// those last loaded or saved (at start: from the empty page); an empty page is never kept.
class PageRecovery {
public:
    explicit PageRecovery(std::string folder);

    // A snapshot of the page: written if unsaved and different from what was last kept.
    void Keep(const std::string& text);
    // The page is cleared or the program ends: an unsaved page is kept and its file finished.
    void Discard(const std::string& text);
    // The page was replaced by a loaded file's text.
    void Replaced(std::string old, const std::string& loaded);
    // The page was written to a file.
    void Saved(const std::string& text);

    bool Unsaved(const std::string& text) const { return text != *baseline_; }
    // Returns when every file is written.
    void Flush() { writer_.Wait(); }
    const std::string& folder() const { return writer_.folder(); }

private:
    void keep(std::shared_ptr<const std::string> text);
    // Ends the page's file; it goes if the text it followed is in a file of the user's.
    void finish(std::string text, bool inAFile);

    std::shared_ptr<const std::string> baseline_;
    std::shared_ptr<const std::string> kept_;
    bool fileOpen_ = false;
    RecoveryWriter writer_;
};

} // namespace pagoro
