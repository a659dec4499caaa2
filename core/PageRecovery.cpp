// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageRecovery.h"

#include "DocumentFile.h"
#include "RecoveryFolder.h"

#include <cstdio>
#include <exception>

#include <unistd.h>

namespace pagoro {

RecoveryWriter::RecoveryWriter(std::string folder)
    : folder_(std::move(folder)), thread_([this](std::stop_token stop) { run(stop); })
{
    queue({Job::Kind::Tidy, nullptr, std::time(nullptr)});
}

RecoveryWriter::~RecoveryWriter()
{
    thread_.request_stop();
    thread_.join();
}

void RecoveryWriter::Write(std::shared_ptr<const std::string> text, std::time_t firstKept)
{
    queue({Job::Kind::Write, std::move(text), firstKept});
}

void RecoveryWriter::Close(bool remove) { queue({Job::Kind::Close, nullptr, 0, remove}); }

void RecoveryWriter::Wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void RecoveryWriter::queue(Job job)
{
    {
        const std::lock_guard lock(mutex_);
        // Only the newest text counts; the name still comes from the first.
        if (job.kind == Job::Kind::Write && !jobs_.empty() && jobs_.back().kind == Job::Kind::Write)
            jobs_.back().text = std::move(job.text);
        else
            jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

// Stopping waits for the work still queued: it holds the last text of a page that is going.
void RecoveryWriter::run(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, stop, [this] { return !jobs_.empty(); });
        if (jobs_.empty())
            return;
        const Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        perform(job);
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void RecoveryWriter::perform(const Job& job)
{
    switch (job.kind) {
    case Job::Kind::Tidy:
        if (MakeRecoveryFolder(folder_))
            TidyRecoveryFolder(folder_, job.when);
        break;
    case Job::Kind::Write: write(*job.text, job.when); break;
    case Job::Kind::Close:
        if (job.remove && !file_.empty())
            ::unlink(file_.c_str());
        file_.clear();
        break;
    }
}

void RecoveryWriter::write(const std::string& text, std::time_t firstKept)
{
    const bool fresh = file_.empty();
    try {
        if (fresh) {
            MakeRecoveryFolder(folder_);
            file_ = CreateRecoveryFile(folder_, firstKept);
        }
        WriteDocumentFile(file_, text);
    } catch (const std::exception& e) {
        // An empty file would keep nothing: the next snapshot tries a new one.
        if (fresh && !file_.empty()) {
            ::unlink(file_.c_str());
            file_.clear();
        }
        report(e.what());
    }
}

void RecoveryWriter::report(const char* what)
{
    if (reported_)
        return;
    reported_ = true;
    std::fprintf(stderr, "pagoro: Seite nicht in %s gesichert: %s\n", folder_.c_str(), what);
}

PageRecovery::PageRecovery(std::string folder)
    : baseline_(std::make_shared<const std::string>()), writer_(std::move(folder))
{
}

void PageRecovery::Keep(const std::string& text)
{
    if (text.empty() || !Unsaved(text) || (kept_ && *kept_ == text))
        return;
    keep(std::make_shared<const std::string>(text));
}

void PageRecovery::keep(std::shared_ptr<const std::string> text)
{
    kept_ = text;
    writer_.Write(std::move(text), std::time(nullptr));
    fileOpen_ = true;
}

void PageRecovery::Discard(const std::string& text) { finish(text, !Unsaved(text)); }

void PageRecovery::Replaced(std::string old, const std::string& loaded)
{
    const bool inAFile = !Unsaved(old) || old == loaded;
    finish(std::move(old), inAFile);
    baseline_ = std::make_shared<const std::string>(loaded);
}

void PageRecovery::Saved(const std::string& text)
{
    baseline_ = std::make_shared<const std::string>(text);
    finish(text, true);
}

void PageRecovery::finish(std::string text, bool inAFile)
{
    if (!inAFile && !text.empty() && !(kept_ && *kept_ == text))
        keep(std::make_shared<const std::string>(std::move(text)));
    if (fileOpen_)
        writer_.Close(inAFile);
    fileOpen_ = false;
    kept_.reset();
}

} // namespace pagoro
