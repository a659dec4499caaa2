// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageCheckRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace pagoro {

namespace {

const QString kChildName = QStringLiteral("pagoro-check");

QString& childProgram()
{
    static QString path;
    return path;
}

// The child's heap in huge pages where the system gives them on request: a large page's check
// touches a few hundred megabytes, and each small page of it costs a fault.
const QProcessEnvironment& childEnvironment()
{
    static const QProcessEnvironment environment = [] {
        QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        const QString own = system.value(QStringLiteral("GLIBC_TUNABLES"));
        system.insert(QStringLiteral("GLIBC_TUNABLES"),
                      (own.isEmpty() ? QString() : own + u':') +
                          QStringLiteral("glibc.malloc.hugetlb=1"));
        return system;
    }();
    return environment;
}

// Reaped at once: after SIGKILL that takes no time.
void endChild(QProcess* process)
{
    process->disconnect();
    process->kill();
    process->waitForFinished();
    delete process;
}

} // namespace

PageCheckRunner::PageCheckRunner(QObject* parent) : QObject(parent)
{
    limit_.setSingleShot(true);
    limit_.setInterval(kTimeLimit);
    connect(&limit_, &QTimer::timeout, this, [this] {
        stop();
        emit failed();
    });
    // Once the program's windows are up.
    QTimer::singleShot(0, this, &PageCheckRunner::keepChildWaiting);
}

PageCheckRunner::~PageCheckRunner()
{
    limit_.stop();
    // The running child, the waiting one and any that gave its result and is still ending.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
        endChild(process);
    running_ = nullptr;
    waiting_ = nullptr;
}

QString PageCheckRunner::FindChildProgram(const QString& programDir)
{
    const QDir dir(programDir);
    const QString beside = dir.filePath(kChildName);
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QDir::cleanPath(
        dir.filePath(QStringLiteral(PAGORO_CHECK_INSTALLED_DIR "/") + kChildName));
}

void PageCheckRunner::SetChildProgram(const QString& path) { childProgram() = path; }

qint64 PageCheckRunner::waitingChildId() const { return waiting_ ? waiting_->processId() : 0; }

QProcess* PageCheckRunner::startChild()
{
    if (childProgram().isEmpty())
        childProgram() = FindChildProgram(QCoreApplication::applicationDirPath());
    auto* process = new QProcess(this);
    // Tidy says nothing on its error stream; whatever else comes there must not fill a pipe.
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setProcessEnvironment(childEnvironment());
    process->start(childProgram(), {});
    return process;
}

void PageCheckRunner::keepChildWaiting()
{
    if (waiting_)
        return;
    waiting_ = startChild();
    // A child lost while it waits is replaced by the next check, not at once: a program that
    // cannot start would be started again and again.
    const auto lost = [this] {
        waiting_->disconnect(this);
        std::exchange(waiting_, nullptr)->deleteLater();
    };
    connect(waiting_, &QProcess::finished, this, lost);
    connect(waiting_, &QProcess::errorOccurred, this, [lost](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            lost();
    });
}

void PageCheckRunner::start(std::string_view page, Encoding encoding)
{
    endRunning();
    if (waiting_)
        waiting_->disconnect(this);
    running_ = waiting_ ? std::exchange(waiting_, nullptr) : startChild();
    connect(running_, &QProcess::readyReadStandardOutput, this, &PageCheckRunner::outputCame);
    connect(running_, &QProcess::finished, this, &PageCheckRunner::processEnded);
    connect(running_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            processEnded();
    });
    // One piece, so that the child wakes once for a small page. The rest of a large page goes in
    // while the event loop runs, as the pipe takes it.
    const std::string request = PageCheckRequest(encoding);
    QByteArray input;
    input.reserve(qsizetype(request.size() + page.size()));
    input.append(request.data(), qsizetype(request.size()))
        .append(page.data(), qsizetype(page.size()));
    output_.clear();
    running_->write(input);
    running_->closeWriteChannel();
    limit_.start();
    // The child starts on the page now, not after whatever the window does next.
    running_->waitForBytesWritten(0);
}

void PageCheckRunner::stop()
{
    if (!running_)
        return;
    endRunning();
    keepChildWaiting();
}

void PageCheckRunner::endRunning()
{
    limit_.stop();
    if (running_)
        endChild(std::exchange(running_, nullptr));
}

// The result is shown once it is whole, without waiting for the child's end, which is reaped when
// it comes.
void PageCheckRunner::outputCame()
{
    output_ += running_->readAllStandardOutput();
    if (!output_.endsWith('\n'))
        return;
    const auto result = DecodeCheckResult(std::string_view(output_.data(), output_.size()));
    if (!result)
        return; // more to come, or processEnded tells
    limit_.stop();
    QProcess* process = std::exchange(running_, nullptr);
    process->disconnect(this);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    emit finished(*result);
    keepChildWaiting();
}

void PageCheckRunner::processEnded()
{
    limit_.stop();
    QProcess* process = std::exchange(running_, nullptr);
    process->disconnect(this);
    const bool ended = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
                       process->error() != QProcess::FailedToStart;
    if (ended)
        output_ += process->readAllStandardOutput();
    process->deleteLater();
    if (const auto result =
            ended ? DecodeCheckResult(std::string_view(output_.data(), output_.size()))
                  : std::nullopt)
        emit finished(*result);
    else
        emit failed();
    keepChildWaiting();
}

} // namespace pagoro
