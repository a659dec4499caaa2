// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PageCheck.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <string_view>

class QProcess;

namespace pagoro {

// Runs the page check in a child process, the small program pagoro-check (see ServePageCheck in
// TidyCheck.h): Tidy cannot be stopped, may take very long on a hostile page and a crash inside it
// must not take the program along. One child is always started ahead and waits for its page, so
// that a check does not wait for a process to start. At most one check runs; it is ended when a
// newer one starts, when stop() is called, or when it runs longer than the time limit.
class PageCheckRunner : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTimeLimit{10000};

    explicit PageCheckRunner(QObject* parent = nullptr);
    ~PageCheckRunner() override;

    // The checking program for a program in programDir: beside it, as built, else where the
    // package installs it.
    static QString FindChildProgram(const QString& programDir);
    // The tests and benchmarks run from elsewhere in the build tree.
    static void SetChildProgram(const QString& path);

    // Ends a running check and starts one on the page's bytes; the window goes on meanwhile.
    void start(std::string_view page, Encoding encoding);
    // Ends a running check: neither signal comes for it.
    void stop();
    bool isRunning() const { return running_ != nullptr; }
    // The child waiting for the next page, 0 while there is none.
    qint64 waitingChildId() const;

signals:
    void finished(const pagoro::PageCheckResult& result);
    // The check ran out of time, crashed or gave no result.
    void failed();

private:
    QProcess* startChild();
    void keepChildWaiting();
    void endRunning();
    void outputCame();
    void processEnded();

    QProcess* running_ = nullptr;
    QProcess* waiting_ = nullptr;
    QByteArray output_; // what the running child has written so far
    QTimer limit_;
};

} // namespace pagoro
