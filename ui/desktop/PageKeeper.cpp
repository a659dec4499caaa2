// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageKeeper.h"

#include "Memo.h"
#include "RecoveryFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <utility>

namespace pagoro {

namespace {

std::chrono::milliseconds interval(const char* variable, std::chrono::milliseconds normal)
{
    bool valid = false;
    const int set = qEnvironmentVariableIntValue(variable, &valid);
    return valid && set > 0 ? std::chrono::milliseconds(set) : normal;
}

} // namespace

PageKeeper::PageKeeper(DocumentBuffer& document, Memo* editor, QObject* parent)
    : QObject(parent), document_(document), record_(RecoveryFolderPath(), [this] {
          QMetaObject::invokeMethod(this, &PageKeeper::continueKeeping, Qt::QueuedConnection);
      })
{
    regular_.setInterval(interval("PAGORO_RECOVERY_INTERVAL_MS", kLongestGap));
    connect(&regular_, &QTimer::timeout, this, &PageKeeper::KeepNow);
    regular_.start();
    pause_.setSingleShot(true);
    pause_.setInterval(interval("PAGORO_RECOVERY_PAUSE_MS", kTypingPause));
    connect(&pause_, &QTimer::timeout, this, &PageKeeper::KeepNow);
    connect(editor, &Memo::edited, this, &PageKeeper::NoticeChange);
    // A snapshot reads the editor as it goes.
    connect(editor, &QObject::destroyed, this, [this] { record_.DropKeeping(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PageKeeper::end);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, &PageKeeper::keepForSession);
}

bool PageKeeper::Discard()
{
    std::string text = document_.GetText();
    const bool kept = keepBefore(Command::New, text) && !text.empty() && record_.Unsaved(text);
    record_.Discard(std::move(text));
    return kept;
}

void PageKeeper::ApproveEnd()
{
    keepBefore(Command::End, document_.GetText());
    endApproved_ = true;
}

void PageKeeper::Saved() { record_.Saved(document_.GetText()); }

void PageKeeper::NoticeChange()
{
    // A snapshot under way would mix the page before and after: the pause starts the next one.
    if (record_.Keeping()) {
        record_.DropKeeping();
        snapshotDropped_ = true;
    }
    changed_ = true;
    pause_.start();
}

void PageKeeper::KeepAtEnd(QObject* window, std::string name, std::function<std::string()> unkept)
{
    apart_.push_back({window, std::move(name), std::move(unkept)});
}

QString PageKeeper::folder() const { return QFile::decodeName(record_.folder().c_str()); }

// The page goes to the writer a slice at a time as it takes them, read in between the user's
// input: the window never waits for the folder, and a long page is never copied whole.
void PageKeeper::KeepNow()
{
    if (record_.Keeping() || (!changed_ && record_.KeepUnchanged()))
        return;
    changed_ = false;
    // Typing that goes on would drop every snapshot in slices before it is whole: once one has
    // been dropped, the next takes the page at once.
    if (std::exchange(snapshotDropped_, false))
        record_.Keep(document_.GetText());
    else
        record_.BeginKeeping(document_.GetTextInSlices(PageRecovery::kSlice));
}

void PageKeeper::continueKeeping() { record_.ContinueKeeping(); }

// True when the page is kept or needs no keeping.
bool PageKeeper::keepBefore(Command command, const std::string& text)
{
    const int error = record_.Secure(text, kLongestWait);
    const TextDigest digest = TextDigest::Of(text);
    if (error == 0 || (refused_ && refused_->first == command && refused_->second == digest)) {
        refused_.reset();
        return error == 0;
    }
    refused_.emplace(command, digest);
    throw PageNotKept(error);
}

// The program ends however it was asked to: the page and the composers' texts go with it.
void PageKeeper::end()
{
    if (!endApproved_)
        keepUnanswered();
    endApproved_ = false;
    for (const Apart& apart : apart_)
        if (apart.window)
            if (std::string text = apart.unkept(); !text.empty())
                record_.KeepApart(std::move(text), apart.name);
    record_.Discard(document_.GetText());
}

// Nobody is there to read a box: the page goes to the recovery folder or else to the home folder,
// and standard error says where.
void PageKeeper::keepUnanswered()
{
    const std::string text = document_.GetText();
    const TextDigest digest = TextDigest::Of(text);
    if (text.empty() || !record_.Unsaved(text) || keptUnanswered_ == digest)
        return;
    keptUnanswered_ = digest;
    std::string file;
    const int error = record_.Secure(text, kLongestWait, &file);
    if (error == 0) {
        std::fprintf(stderr, "pagoro: Seite gesichert in %s\n", file.c_str());
        return;
    }
    int fallbackError = 0;
    file = WriteFallbackFile(HomeFolder(), text, fallbackError);
    if (!file.empty())
        std::fprintf(stderr, "pagoro: Seite nicht in %s gesichert (%s), sondern in %s\n",
                     record_.folder().c_str(), KeepFailureReason(error).c_str(), file.c_str());
    else
        std::fprintf(stderr, "pagoro: Seite konnte nicht gesichert werden: %s\n",
                     KeepFailureReason(fallbackError).c_str());
}

// The session may end the program without another word.
void PageKeeper::keepForSession(QSessionManager&) { keepUnanswered(); }

} // namespace pagoro
