// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the file tests share: a fresh folder for each test, a recovery folder any user may write to,
// files read and written plainly, and operations run in a child process.

#include "AppError.h"
#include "RecoveryFolder.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

inline std::string bytes(const QByteArray& a)
{
    return std::string(a.constData(), std::size_t(a.size()));
}

enum class Failure { None, Open, Create, Write };

inline std::string messageFor(Failure failure, const std::string& path)
{
    switch (failure) {
    case Failure::None: return {};
    case Failure::Open: return "Kann Datei " + path + " nicht öffnen";
    case Failure::Create: return "Kann Datei " + path + " nicht erstellen";
    case Failure::Write: return "Stream-Write-Fehler ";
    }
    return {};
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return std::move(content).str();
}

inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

inline mode_t modeOf(const std::string& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode;
}

inline QStringList entries(const std::string& folder)
{
    return QDir(QFile::decodeName(folder.c_str()))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// The AppError message an operation ended with; empty when it succeeded.
inline std::string messageOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const pagoro::AppError& e) {
        return e.what();
    }
    return {};
}

struct ChildOutcome {
    bool prepared = false;
    std::string message; // as messageOf
};

// Runs the operation in a child process, so that the privileges and limits set by prepare stay
// there. When prepare returns false the operation does not run.
inline ChildOutcome runInChild(const std::function<bool()>& prepare,
                               const std::function<void()>& operation)
{
    int channel[2];
    if (::pipe(channel) != 0)
        qFatal("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const std::string report = prepare() ? "+" + messageOf(operation) : "-";
        const bool sent =
            ::write(channel[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string report;
    char chunk[256];
    for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, std::size_t(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) // e.g. the alarm of a child that hung
        return {true, "killed by signal " + std::to_string(WTERMSIG(status))};
    if (report.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the child process failed");
    return {report[0] == '+', report.substr(1)};
}

// A test's folders: the fixture folder, and XDG_STATE_HOME, where saves in place keep the old
// bytes; any user may write there.
class FileTest : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> dir_;
    std::string root_; // the fixture folder, ending in a slash
    std::unique_ptr<QTemporaryDir> stateDir_;

    std::string at(const std::string& name) const { return root_ + name; }

    static std::string keptFolder()
    {
        return pagoro::RecoveryFolderPath(std::getenv("XDG_STATE_HOME"), nullptr);
    }

    void makeFolders()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        root_ = QFile::encodeName(dir_->path()).toStdString() + "/";
        stateDir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(stateDir_->isValid());
        const QByteArray state = QFile::encodeName(stateDir_->path());
        QCOMPARE(::chmod(state.constData(), 0777), 0);
        QCOMPARE(::setenv("XDG_STATE_HOME", state.constData(), 1), 0);
    }

    void dropFolders()
    {
        dir_.reset();
        stateDir_.reset();
    }
};
