// SPDX-License-Identifier: GPL-3.0-or-later
#include "EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace pagoro {

namespace {

// Turns a termination signal into an ordinary end of the event loop: the handler writes one byte
// into this pipe, and a notifier on its read end empties it and calls exit(0).
int signalPipe[2] = {-1, -1};

// A signal handler may do next to nothing: it hands the signal to the event loop.
void onSignal(int number)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void EndOnTerminationSignals()
{
    // Non-blocking, so that a full pipe cannot hold up the handler and the reading loop below ends
    // once the pipe is empty.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(number, &action, nullptr);
}

} // namespace pagoro
