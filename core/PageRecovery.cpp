// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageRecovery.h"

#include <cerrno>
#include <cstdio>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagoro {

namespace {

using namespace std::chrono_literals;

// How long an ending program waits for a writer that finishes nothing.
constexpr auto kLongestStall = 5s;
// How long "Öffnen" waits to claim a kept file before it opens it as any other.
constexpr auto kLongestClaim = 1s;

// Owns the descriptor that OpenRecoveryFolder returns and closes it at the end of the scope.
// error() means something only while fd() is negative; after a successful open it holds whatever
// errno happened to be.
class Folder {
public:
    explicit Folder(const std::string& path) : fd_(OpenRecoveryFolder(path)), error_(errno) {}
    ~Folder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Two copies would close the same descriptor twice, the second time perhaps one that had been
    // given out anew.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }

private:
    // Must stay declared before error_: members are initialised in this order, so errno is read
    // directly after the folder was opened.
    int fd_;
    int error_;
};

} // namespace

// Shared by the owner and the detached writer thread. The owner puts jobs into the queue under the
// mutex, and the thread takes them out one at a time, in order.
struct RecoveryWriter::State {
    // A text handed over in slices. Guarded by the mutex.
    struct Slices {
        std::deque<std::string> waiting;
        bool ended = false;
        bool dropped = false;
        // Set when AddSlice refuses a slice and cleared by the writer as it takes one, so each
        // refusal leads to at most one call of room.
        bool roomWanted = false;
        // Stays 0 until EndSlices; writeSlices tells an ended text from a dropped one by it.
        Ticket ticket = 0;
    };

    // One piece of work for the thread. Which fields count depends on the kind, and the braces
    // that build a job list them in this order.
    struct Job {
        enum class Kind { Tidy, Write, Slices, Apart, Close, Claim, Adopt } kind;
        std::shared_ptr<const std::string> text;
        std::time_t when = 0;
        bool remove = false;
        std::string window; // or the kept file claimed, adopted or spared
        // 0 for work that leaves done and outcome untouched.
        Ticket ticket = 0;
        std::shared_ptr<Slices> slices = {};
        std::shared_ptr<std::promise<bool>> claimed = {};
    };

    State(std::string folder, std::function<void()> room)
        : folder(std::move(folder)), room(std::move(room))
    {
    }

    void run();
    void perform(Job& job);
    int writeFile(const std::string& text, std::time_t firstKept);
    int writeSlices(Job& job);
    // The rest of writing the page's file, once its next text is written beside it.
    int replaceFile(int folderFd, KeptFileReplacement& replacement, std::time_t firstKept);
    void writeWindowFile(const std::string& text, std::time_t when, const std::string& window);
    bool claim(const std::string& name);
    void report(int error);

    const std::string folder;
    // The writer thread's alone:
    std::string file_;
    std::time_t firstKept_ = 0;
    int lastError_ = 0;
    bool reported_ = false;
    RecoveryLock lock_;

    std::mutex mutex;
    // Owner and writer wait on this one condition for different things, so it is signalled with
    // notify_all throughout; waking one waiter might wake the wrong one.
    std::condition_variable_any changed;
    std::deque<Job> jobs;
    // The running job has already left the queue, so an empty queue alone does not mean that the
    // work is done.
    bool busy = false;
    bool finished = false; // the owner has gone
    bool ended = false;    // and so has the thread
    // Differs from done as long as a ticketed job is queued or running.
    Ticket issued = 0;
    Ticket done = 0; // the last write finished
    Outcome outcome;
    // Goes up with each finished job and each slice taken; the destructor tells a slow writer from
    // a stuck one by it.
    std::uint64_t progress = 0;
    std::function<void()> room;     // cleared when the owner goes
    std::shared_ptr<Slices> slices; // the text being handed over, the owner's
};

RecoveryWriter::RecoveryWriter(std::string folder, std::function<void()> room)
    : state_(std::make_shared<State>(std::move(folder), std::move(room)))
{
    // Queued before the thread exists, so it needs no lock and the folder is tidied before any
    // other job.
    state_->jobs.push_back({State::Job::Kind::Tidy, nullptr, std::time(nullptr), false, {}, 0});
    // The thread holds the state: when it is left behind, nothing it uses goes away.
    std::thread([state = state_] { state->run(); }).detach();
}

RecoveryWriter::~RecoveryWriter()
{
    // An unfinished text must be dropped first: the writer would otherwise wait for slices that
    // nobody adds.
    DropSlices();
    std::unique_lock lock(state_->mutex);
    // The writer calls room only with the mutex held, so once this is cleared no call is running
    // and none can follow.
    state_->room = nullptr;
    state_->finished = true;
    state_->changed.notify_all();
    // Each round waits up to 5 seconds. A queue that takes 12 seconds but finishes a job every 3
    // is waited for to its end; a round in which progress stands still ends the wait, and the
    // thread goes on alone with its share of the state.
    for (;;) {
        const std::uint64_t before = state_->progress;
        if (state_->changed.wait_for(lock, kLongestStall, [&] { return state_->ended; }))
            break;
        if (state_->progress == before)
            break;
    }
}

// Only a write at the very end of the queue is replaced, so none is merged across a Close into the
// file of the page before. If ticket 4 is replaced by ticket 5, whoever waits for 4 is served when
// done becomes 5.
RecoveryWriter::Ticket RecoveryWriter::Write(std::shared_ptr<const std::string> text,
                                             std::time_t firstKept)
{
    const std::lock_guard lock(state_->mutex);
    const Ticket ticket = ++state_->issued;
    auto& jobs = state_->jobs;
    // Only the newest text counts; the name still comes from the first.
    if (!jobs.empty() && jobs.back().kind == State::Job::Kind::Write) {
        jobs.back().text = std::move(text);
        jobs.back().ticket = ticket;
    } else {
        jobs.push_back({State::Job::Kind::Write, std::move(text), firstKept, false, {}, ticket});
    }
    state_->changed.notify_all();
    return ticket;
}

// The job is queued before the text is complete, so the writer can begin on the first slices while
// the owner still reads the later ones.
void RecoveryWriter::BeginSlices(std::time_t firstKept)
{
    DropSlices();
    const std::lock_guard lock(state_->mutex);
    state_->slices = std::make_shared<State::Slices>();
    state_->jobs.push_back(
        {State::Job::Kind::Slices, nullptr, firstKept, false, {}, 0, state_->slices});
    state_->changed.notify_all();
}

// Needs a text begun and neither ended nor dropped. With two slices waiting a third is refused and
// stays with the caller; a slice that is taken is moved out of the caller's string.
bool RecoveryWriter::AddSlice(std::string& slice)
{
    const std::lock_guard lock(state_->mutex);
    State::Slices& slices = *state_->slices;
    if (slices.waiting.size() >= kSlicesAhead) {
        slices.roomWanted = true;
        return false;
    }
    slices.waiting.push_back(std::move(slice));
    state_->changed.notify_all();
    return true;
}

RecoveryWriter::Ticket RecoveryWriter::EndSlices()
{
    const std::lock_guard lock(state_->mutex);
    // Issued only now, since a dropped text must leave no ticket behind: done would never reach
    // it, and Intact would report a write still to come.
    const Ticket ticket = ++state_->issued;
    state_->slices->ended = true;
    state_->slices->ticket = ticket;
    state_->slices.reset();
    state_->changed.notify_all();
    return ticket;
}

// A job still queued is removed. One already running finds the flag set and nothing waiting, and
// ends without a ticket, so done and outcome stay as they were. Does nothing when no text is being
// handed over.
void RecoveryWriter::DropSlices()
{
    const std::lock_guard lock(state_->mutex);
    if (!state_->slices)
        return;
    state_->slices->dropped = true;
    state_->slices->waiting.clear();
    std::erase_if(state_->jobs,
                  [&](const State::Job& job) { return job.slices == state_->slices; });
    state_->slices.reset();
    state_->changed.notify_all();
}

void RecoveryWriter::WaitForRoom()
{
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(
        lock, [this] { return !state_->slices || state_->slices->waiting.size() < kSlicesAhead; });
}

std::optional<RecoveryWriter::Ticket> RecoveryWriter::Intact() const
{
    std::string file;
    Ticket done = 0;
    {
        const std::lock_guard lock(state_->mutex);
        // A write still to come counts as intact; whether it succeeds shows in the outcome once it
        // is done.
        if (state_->done != state_->issued)
            return state_->issued;
        if (state_->outcome.error != 0 || state_->outcome.file.empty())
            return std::nullopt;
        file = state_->outcome.file;
        done = state_->done;
    }
    // A file that another program's tidying or the user removed is written again.
    struct stat status {};
    // Asked without the mutex, so a slow disk holds up neither the writer nor its owner. A
    // symbolic link in the file's place does not count as the file.
    if (::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return done;
    return std::nullopt;
}

void RecoveryWriter::WriteApart(std::shared_ptr<const std::string> text, std::string window)
{
    const std::lock_guard lock(state_->mutex);
    state_->jobs.push_back({State::Job::Kind::Apart, std::move(text), std::time(nullptr), false,
                            std::move(window), 0});
    state_->changed.notify_all();
}

// Takes its place in the queue: writes asked for earlier still go to the old file, later ones to a
// new one.
void RecoveryWriter::Close(bool remove, std::string spared)
{
    const std::lock_guard lock(state_->mutex);
    state_->jobs.push_back({State::Job::Kind::Close, nullptr, 0, remove, std::move(spared), 0});
    state_->changed.notify_all();
}

bool RecoveryWriter::Claim(const std::string& name, std::chrono::milliseconds time)
{
    // Shared with the job, so the writer can still answer after the caller has stopped waiting. A
    // claim that came too late for the caller may thus still succeed.
    auto claimed = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = claimed->get_future();
    {
        const std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(
            {State::Job::Kind::Claim, nullptr, 0, false, name, 0, nullptr, std::move(claimed)});
        state_->changed.notify_all();
    }
    return answer.wait_for(time) == std::future_status::ready && answer.get();
}

// Writes nothing, yet takes a ticket, so that the outcome names the adopted file and Intact can
// look for it.
RecoveryWriter::Ticket RecoveryWriter::Adopt(std::string name)
{
    const std::lock_guard lock(state_->mutex);
    const Ticket ticket = ++state_->issued;
    state_->jobs.push_back({State::Job::Kind::Adopt, nullptr, 0, false, std::move(name), ticket});
    state_->changed.notify_all();
    return ticket;
}

void RecoveryWriter::Wait()
{
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->jobs.empty() && !state_->busy; });
}

// Waits for done to reach the ticket, not to equal it, as a replaced write never finishes under
// its own number. Running out of time cancels nothing.
RecoveryWriter::Outcome RecoveryWriter::WaitFor(Ticket ticket, std::chrono::milliseconds time)
{
    std::unique_lock lock(state_->mutex);
    if (!state_->changed.wait_for(lock, time, [&] { return state_->done >= ticket; }))
        return {kNoAnswer, {}};
    return state_->outcome;
}

const std::string& RecoveryWriter::folder() const { return state_->folder; }

// Runs until the owner has gone and the work still queued is done: it holds the last text of a
// page that is going.
void RecoveryWriter::State::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return !jobs.empty() || finished; });
        // Jobs come before the end: the thread stops only when the owner has gone and the queue is
        // empty.
        if (jobs.empty()) {
            lock_.Release();
            ended = true;
            changed.notify_all();
            return;
        }
        Job job = std::move(jobs.front());
        jobs.pop_front();
        busy = true;
        // The work runs unlocked, so the owner can go on queueing during slow disk access;
        // writeSlices also takes this mutex itself and would block for ever.
        lock.unlock();
        perform(job);
        job.text.reset();
        lock.lock();
        busy = false;
        ++progress;
        // Read only after the work, because a job in slices gets its ticket while it runs.
        if (job.ticket != 0) {
            done = job.ticket;
            outcome = {lastError_, lastError_ == 0 ? folder + "/" + file_ : std::string()};
        }
        changed.notify_all();
    }
}

void RecoveryWriter::State::perform(Job& job)
{
    switch (job.kind) {
    case Job::Kind::Tidy: TidyRecoveryFolder(folder, job.when); break;
    case Job::Kind::Write:
        // The time of the first snapshot is kept until a file exists, so a retry after a failure
        // still names the file by it.
        if (file_.empty())
            firstKept_ = job.when;
        lastError_ = writeFile(*job.text, firstKept_);
        break;
    case Job::Kind::Slices:
        // The initialiser runs writeSlices first, which may set the ticket. A dropped text leaves
        // the last error as it was.
        if (const int error = writeSlices(job); job.ticket != 0)
            lastError_ = error;
        break;
    case Job::Kind::Apart: writeWindowFile(*job.text, job.when, job.window); break;
    case Job::Kind::Close:
        // For this kind window holds the name to spare: when a page is replaced by the kept file
        // it already uses, removing that file would lose the text.
        if (job.remove && !file_.empty() && file_ != job.window) {
            const Folder open(folder);
            if (open.fd() >= 0)
                ::unlinkat(open.fd(), file_.c_str(), 0);
        }
        file_.clear();
        lastError_ = 0;
        break;
    case Job::Kind::Claim: job.claimed->set_value(claim(job.window)); break;
    case Job::Kind::Adopt:
        file_ = job.window;
        lastError_ = 0;
        break;
    }
    if (lastError_ != 0)
        report(lastError_);
}

// A kept file that another running program keeps stays that program's.
bool RecoveryWriter::State::claim(const std::string& name)
{
    const Folder open(folder);
    return open.fd() >= 0 &&
           (lock_.Names(name) || !FindRunningPrograms(open.fd()).keptFiles.contains(name)) &&
           lock_.Name(open.fd(), name);
}

// The text goes to a replacement first and takes the file's place only when complete, so a failed
// write leaves the previous snapshot standing.
int RecoveryWriter::State::writeFile(const std::string& text, std::time_t firstKept)
{
    const Folder open(folder);
    if (open.fd() < 0)
        return open.error();
    KeptFileReplacement replacement;
    int error = replacement.Begin(open.fd(), lock_);
    if (error == 0)
        error = replacement.Write(text);
    return error == 0 ? replaceFile(open.fd(), replacement, firstKept) : error;
}

// Takes the slices as they come, and drops them unwritten after a failure, until the owner ends
// or drops the text. Sets the job's ticket when the text was ended.
int RecoveryWriter::State::writeSlices(Job& job)
{
    Slices& slices = *job.slices;
    const Folder open(folder);
    int error = open.error();
    KeptFileReplacement replacement;
    if (open.fd() >= 0)
        error = replacement.Begin(open.fd(), lock_);
    for (;;) {
        std::string slice;
        {
            std::unique_lock lock(mutex);
            // Slices are taken before the flags are looked at: everything added before EndSlices
            // is still written, whereas a drop has emptied the queue itself.
            changed.wait(lock,
                         [&] { return !slices.waiting.empty() || slices.ended || slices.dropped; });
            if (slices.waiting.empty()) {
                job.ticket = slices.ticket;
                break;
            }
            slice = std::move(slices.waiting.front());
            slices.waiting.pop_front();
            ++progress;
            // Called with the mutex held, so room must only pass the word on; calling a method of
            // the writer that locks would block for ever.
            if (std::exchange(slices.roomWanted, false) && room)
                room();
            changed.notify_all();
        }
        // Done outside the lock. After an error the loop still takes slices, or the owner would
        // wait for room that never comes.
        if (error == 0)
            error = replacement.Write(slice);
    }
    if (job.ticket == 0)
        return 0;
    if (file_.empty())
        firstKept_ = job.when;
    return error == 0 ? replaceFile(open.fd(), replacement, firstKept_) : error;
}

int RecoveryWriter::State::replaceFile(int folderFd, KeptFileReplacement& replacement,
                                       std::time_t firstKept)
{
    // Remembers whether the file is made here: after a failure only such a file is removed, never
    // one that holds an earlier snapshot.
    const bool fresh = file_.empty();
    if (fresh) {
        file_ = CreateKeptFile(folderFd, firstKept);
        if (file_.empty())
            return errno;
        lock_.Name(folderFd, file_);
    }
    const int error = replacement.Finish(file_);
    // An empty file would keep nothing: the next snapshot tries a new one.
    if (error != 0 && fresh) {
        ::unlinkat(folderFd, file_.c_str(), 0);
        file_.clear();
    }
    return error;
}

// Kept only at the end, where nobody can be asked: a text the folder does not take goes to the
// home folder, and standard error says where.
void RecoveryWriter::State::writeWindowFile(const std::string& text, std::time_t when,
                                            const std::string& window)
{
    const Folder open(folder);
    int error = open.error();
    if (open.fd() >= 0) {
        const std::string name = CreateKeptFile(open.fd(), when, window);
        // errno is read at once, before another call can change it.
        error = name.empty() ? errno : 0;
        if (!name.empty()) {
            lock_.Name(open.fd(), name);
            error = ReplaceKeptFile(open.fd(), lock_, name, text);
            if (error != 0)
                ::unlinkat(open.fd(), name.c_str(), 0);
        }
    }
    if (error == 0)
        return;
    // Kept apart from the first error: when the home folder takes the text, the message gives the
    // reason why the recovery folder did not.
    int fallbackError = 0;
    const std::string file = WriteFallbackFile(HomeFolder(), text, fallbackError, window);
    if (!file.empty())
        std::fprintf(stderr, "pagoro: Text aus %s nicht in %s gesichert (%s), sondern in %s\n",
                     window.c_str(), folder.c_str(), KeepFailureReason(error).c_str(),
                     file.c_str());
    else
        std::fprintf(stderr, "pagoro: Text aus %s konnte nicht gesichert werden: %s\n",
                     window.c_str(), KeepFailureReason(fallbackError).c_str());
}

// Prints this writer's first failure only; later ones still reach callers through the outcome.
void RecoveryWriter::State::report(int error)
{
    if (reported_)
        return;
    reported_ = true;
    std::fprintf(stderr, "pagoro: Seite nicht in %s gesichert: %s\n", folder.c_str(),
                 KeepFailureReason(error).c_str());
}

// A snapshot being read. That it exists is what Keeping() reports, and destroying it ends the
// reading.
struct PageRecovery::Slicing {
    explicit Slicing(std::unique_ptr<TextSlices> page) : page(std::move(page)) {}

    std::unique_ptr<TextSlices> page;
    TextDigest::Maker digest;
    std::string slice; // read, and not yet taken by the writer
};

// room is copied into room_ before it is moved into writer_, because room_ is declared first.
// writer_ is declared last and so is destroyed first, while the other members still stand.
PageRecovery::PageRecovery(std::string folder, std::function<void()> room)
    : baseline_(TextDigest::Of({})), room_(room), writer_(std::move(folder), std::move(room))
{
}

PageRecovery::~PageRecovery() { DropKeeping(); }

void PageRecovery::BeginKeeping(std::unique_ptr<TextSlices> page)
{
    DropKeeping();
    slicing_ = std::make_unique<Slicing>(std::move(page));
    writer_.BeginSlices(std::time(nullptr));
    ContinueKeeping();
}

// The digest is made on the way: whether the text needs keeping at all is known at its end.
void PageRecovery::ContinueKeeping()
{
    // With two slices allowed ahead, the rounds 0, 1 and 2 may each hand one over; round 3 calls
    // room_ and returns, to be continued from there. Without a room_ the loop runs until the
    // writer refuses or the page ends.
    for (std::size_t handed = 0; slicing_; ++handed) {
        // However fast the writer, the user's input gets its turn between a few slices.
        if (handed > RecoveryWriter::kSlicesAhead && room_) {
            room_();
            return;
        }
        Slicing& slicing = *slicing_;
        // A slice left from a refusal has been read and is in the digest already; reading on here
        // would lose it.
        if (slicing.slice.empty()) {
            if (!slicing.page->Next(slicing.slice)) {
                endKeeping();
                return;
            }
            // Must come before AddSlice, which moves the text away.
            slicing.digest.Add(slicing.slice);
        }
        if (!writer_.AddSlice(slicing.slice))
            return;
        // A moved-from string may hold anything, and the next round takes only an empty one as a
        // sign to read on.
        slicing.slice.clear();
    }
}

void PageRecovery::endKeeping()
{
    const TextDigest digest = slicing_->digest.Made();
    slicing_.reset();
    // All slices may have been written by now, but the page's file is replaced only after
    // EndSlices, so dropping still leaves it unchanged. No ticket has been issued for this text
    // yet, so keptAs speaks of the write before it.
    if (digest.length == 0 || digest == baseline_ || keptAs(digest)) {
        writer_.DropSlices();
        return;
    }
    kept_ = digest;
    fileOpen_ = true;
    writer_.EndSlices();
}

void PageRecovery::DropKeeping()
{
    if (!slicing_)
        return;
    slicing_.reset();
    writer_.DropSlices();
}

void PageRecovery::Flush()
{
    // ContinueKeeping may return because the writer is full or because its turn is over; the loop
    // covers both, and WaitForRoom returns at once in the second case if there is room.
    while (slicing_) {
        ContinueKeeping();
        if (slicing_)
            writer_.WaitForRoom();
    }
    writer_.Wait();
}

void PageRecovery::Keep(std::string text)
{
    DropKeeping();
    const TextDigest digest = TextDigest::Of(text);
    // A page changed back to its baseline writes nothing, and a file from an earlier snapshot
    // stays until finish closes it.
    if (text.empty() || digest == baseline_)
        return;
    if (!keptAs(digest))
        startWrite(digest, std::move(text));
}

bool PageRecovery::KeepUnchanged() const { return !kept_ || writer_.Intact().has_value(); }

int PageRecovery::Secure(const std::string& text, std::chrono::milliseconds time, std::string* file)
{
    DropKeeping();
    const TextDigest digest = TextDigest::Of(text);
    if (text.empty() || digest == baseline_)
        return 0;
    // If the same text is already written or on its way, its ticket is waited for instead of
    // writing it twice.
    const std::optional<RecoveryWriter::Ticket> kept = keptAs(digest);
    const RecoveryWriter::Outcome outcome =
        writer_.WaitFor(kept ? *kept : startWrite(digest, text), time);
    if (file)
        *file = outcome.file;
    return outcome.error;
}

// An empty kept_ differs from every digest, so without a snapshot the answer is nothing.
std::optional<RecoveryWriter::Ticket> PageRecovery::keptAs(const TextDigest& digest) const
{
    if (kept_ != digest)
        return std::nullopt;
    return writer_.Intact();
}

RecoveryWriter::Ticket PageRecovery::startWrite(const TextDigest& digest, std::string text)
{
    // Noted before the write has succeeded; a failure shows later, when Intact returns nothing and
    // the same text is written again.
    kept_ = digest;
    fileOpen_ = true;
    return writer_.Write(std::make_shared<const std::string>(std::move(text)), std::time(nullptr));
}

void PageRecovery::Discard(std::string text)
{
    DropKeeping();
    // Must be worked out before the text is moved on.
    const bool inAFile = !Unsaved(text);
    finish(std::move(text), inAFile);
}

std::optional<std::string> PageRecovery::Claim(const std::string& path)
{
    std::optional<std::string> name = NameInRecoveryFolder(folder(), path);
    if (!name || !IsRecoveryFileName(*name) || !writer_.Claim(*name, kLongestClaim))
        return std::nullopt;
    return name;
}

void PageRecovery::Adopted(std::string old, const TextDigest& loaded, const std::string& name)
{
    // An empty page is never kept, so an empty kept file is treated as an ordinary loaded one.
    if (loaded.length == 0) {
        Replaced(std::move(old), loaded);
        return;
    }
    DropKeeping();
    const bool inAFile = !Unsaved(old) || TextDigest::Of(old) == loaded;
    // Has to come before the lines below, as it resets kept_ and fileOpen_, and its Close must be
    // queued before Adopt, or it would end the adopted file.
    finish(std::move(old), inAFile, name);
    // Kept, and in no file of the user's: the page is unsaved as long as the file is its only
    // place.
    baseline_ = TextDigest::Of({});
    kept_ = loaded;
    fileOpen_ = true;
    writer_.Adopt(name);
}

void PageRecovery::Replaced(std::string old, const TextDigest& loaded)
{
    DropKeeping();
    // Compared with the old baseline, so the new one may be set only afterwards. An old text equal
    // to the loaded one is in the user's file already.
    const bool inAFile = !Unsaved(old) || TextDigest::Of(old) == loaded;
    finish(std::move(old), inAFile);
    baseline_ = loaded;
}

void PageRecovery::Saved(std::string_view text)
{
    DropKeeping();
    baseline_ = TextDigest::Of(text);
    // The empty text writes nothing, and true lets Close remove the kept file.
    finish({}, true);
}

void PageRecovery::KeepApart(std::string text, std::string window)
{
    writer_.WriteApart(std::make_shared<const std::string>(std::move(text)), std::move(window));
}

// A page kept before is written again if its file has gone meanwhile.
void PageRecovery::finish(std::string text, bool inAFile, const std::string& spared)
{
    if (!inAFile && !text.empty()) {
        if (const TextDigest digest = TextDigest::Of(text); !keptAs(digest))
            startWrite(digest, std::move(text));
    }
    if (fileOpen_)
        writer_.Close(inAFile, spared);
    fileOpen_ = false;
    kept_.reset();
}

AppError PageNotKept(int error)
{
    return AppError("Seite konnte nicht gesichert werden: " + KeepFailureReason(error));
}

std::string WriteFallbackFile(const std::string& folder, const std::string& text, int& error,
                              std::string_view window)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return {};
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::string path;
    // Set so that the loop starts. If the names numbered 1 and 2 are taken, both tries give EEXIST
    // and 3 is used; any other error ends the search. After 99 taken names the path is empty and
    // error still EEXIST.
    error = EEXIST;
    for (int number = 1; number < 100 && error == EEXIST; ++number) {
        const std::string name =
            "Pagoro-Wiederherstellung " + RecoveryFileName(local, number, window);
        error = WriteNewPrivateFile(fd, name, text);
        if (error == 0)
            path = folder + "/" + name;
    }
    ::close(fd);
    return path;
}

} // namespace pagoro
