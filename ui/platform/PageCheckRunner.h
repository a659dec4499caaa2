// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PageCheck.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <string_view>

class QProcess;

namespace pagoro {

// Runs the page check in a child process of the program, which starts itself with the check's
// arguments (see PageCheckRequest): Tidy cannot be stopped, may take very long on a hostile page
// and a crash inside it must not take the program along. At most one check runs; it is ended
// when a newer one starts, when stop() is called, or when it runs longer than the time limit.
class PageCheckRunner : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTimeLimit{10000};

    explicit PageCheckRunner(QObject* parent = nullptr);
    ~PageCheckRunner() override;

    // Ends a running check and starts one on the page's bytes; the window goes on meanwhile.
    void start(std::string_view page, Encoding encoding);
    // Ends a running check: neither signal comes for it.
    void stop();
    bool isRunning() const { return process_ != nullptr; }

signals:
    void finished(const pagoro::PageCheckResult& result);
    // The check ran out of time, crashed or gave no result.
    void failed();

private:
    void processEnded();

    QProcess* process_ = nullptr;
    QTimer limit_;
};

} // namespace pagoro
