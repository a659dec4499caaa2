// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageCheckRunner.h"

#include <QCoreApplication>
#include <QProcess>

namespace pagoro {

PageCheckRunner::PageCheckRunner(QObject* parent) : QObject(parent)
{
    limit_.setSingleShot(true);
    limit_.setInterval(kTimeLimit);
    connect(&limit_, &QTimer::timeout, this, [this] {
        stop();
        emit failed();
    });
}

PageCheckRunner::~PageCheckRunner() { stop(); }

void PageCheckRunner::start(std::string_view page, Encoding encoding)
{
    stop();
    QStringList arguments;
    for (const std::string& argument : PageCheckArguments(encoding))
        arguments << QString::fromStdString(argument);
    process_ = new QProcess(this);
    // Tidy says nothing on its error stream; whatever else comes there must not fill a pipe.
    process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_, &QProcess::finished, this, &PageCheckRunner::processEnded);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            processEnded();
    });
    process_->start(QCoreApplication::applicationFilePath(), arguments);
    // The page goes in while the event loop runs, in pieces as the pipe takes them.
    process_->write(page.data(), qint64(page.size()));
    process_->closeWriteChannel();
    limit_.start();
}

void PageCheckRunner::stop()
{
    limit_.stop();
    if (!process_)
        return;
    QProcess* process = std::exchange(process_, nullptr);
    process->disconnect(this);
    // Reaped at once: after SIGKILL that takes no time.
    process->kill();
    process->waitForFinished();
    delete process;
}

void PageCheckRunner::processEnded()
{
    limit_.stop();
    QProcess* process = std::exchange(process_, nullptr);
    process->disconnect(this);
    const bool ended = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
                       process->error() != QProcess::FailedToStart;
    const QByteArray output = ended ? process->readAllStandardOutput() : QByteArray();
    process->deleteLater();
    if (const auto result = DecodeCheckResult(std::string_view(output.data(), output.size())))
        emit finished(*result);
    else
        emit failed();
}

} // namespace pagoro
