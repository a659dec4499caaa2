// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Windows.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Keys and clicks as the X server's test extension sends them.
void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program with a recovery folder of its own.
class Pagoro {
public:
    Pagoro()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state_.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(PAGORO_BINARY), {});
    }

    QString folder() const { return state_.path() + QStringLiteral("/pagoro/Wiederherstellung"); }
    QStringList keptFiles() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }
    QByteArray onlyKeptText() const
    {
        const QStringList files = keptFiles();
        return files.size() == 1 ? readFile(folder() + u'/' + files.constFirst()) : QByteArray();
    }

    QProcess process;

private:
    QTemporaryDir state_;
};

} // namespace

// The built program, started as its own process under the X server.
class TestProgram : public QObject {
    Q_OBJECT

private slots:
    // Xvfb resets itself when its last client leaves, and refuses connections while it does: one
    // connection stays open between the tests.
    void initTestCase() { stayingClient.emplace(); }
    void cleanupTestCase() { stayingClient.reset(); }

    void startsWithOnlyTheMainWindowAndEndsThroughItsCloseBox()
    {
        X11Windows windows;
        QProcess pagoro;
        pagoro.start(QStringLiteral(PAGORO_BINARY), {});
        QVERIFY(pagoro.waitForStarted());

        std::optional<std::uint32_t> main;
        QTRY_VERIFY_WITH_TIMEOUT((main = windows.mappedWindow(QStringLiteral("Pagoro 1.1"))),
                                 20000);
        QCOMPARE(windows.mappedCaptions(), QStringList{QStringLiteral("Pagoro 1.1")});

        windows.pressCloseBox(*main);
        QVERIFY(pagoro.waitForFinished(10000));
        QCOMPARE(pagoro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(pagoro.exitCode(), 0);
    }

    // A termination signal ends the program as its close box does, the typed page kept.
    void terminationSignalsKeepTheTypedPage_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("typed");
        QTest::newRow("SIGTERM") << SIGTERM << QStringLiteral("<p>Entwurf");
        QTest::newRow("SIGHUP") << SIGHUP << QStringLiteral("<p>Entwurf");
        QTest::newRow("SIGINT") << SIGINT << QStringLiteral("<p>Entwurf");
        QTest::newRow("SIGTERM, leer") << SIGTERM << QString();
    }

    void terminationSignalsKeepTheTypedPage()
    {
        QFETCH(int, signal);
        QFETCH(QString, typed);
        X11Windows windows;
        Pagoro pagoro;
        typeIntoTheEditor(windows, pagoro, typed);

        const auto pid = pid_t(pagoro.process.processId());
        QVERIFY2(pid > 0 && pagoro.process.state() == QProcess::Running,
                 pagoro.process.readAllStandardError().constData());
        ::kill(pid, signal);
        QVERIFY(pagoro.process.waitForFinished(10000));
        QCOMPARE(pagoro.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(pagoro.process.exitCode(), 0);
        if (typed.isEmpty())
            QCOMPARE(pagoro.keptFiles(), QStringList());
        else
            QCOMPARE(pagoro.onlyKeptText(), typed.toLatin1());
    }

    // Killed without warning, the program leaves the page as of its last snapshot: the one taken
    // when the typing paused.
    void aKilledProgramLeavesItsLastSnapshot()
    {
        X11Windows windows;
        Pagoro pagoro;
        typeIntoTheEditor(windows, pagoro, QStringLiteral("<p>vor dem Absturz"));
        QTRY_COMPARE_WITH_TIMEOUT(pagoro.onlyKeptText(), QByteArray("<p>vor dem Absturz"), 20000);

        pagoro.process.kill();
        QVERIFY(pagoro.process.waitForFinished(10000));
        QCOMPARE(pagoro.process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(pagoro.onlyKeptText(), QByteArray("<p>vor dem Absturz"));
    }

private:
    std::optional<X11Windows> stayingClient;

    // Types into the editor and selects everything, so that the program has read every key once
    // it owns the selection.
    static void typeIntoTheEditor(X11Windows& windows, Pagoro& pagoro, const QString& text)
    {
        QVERIFY(pagoro.process.waitForStarted());
        std::optional<std::uint32_t> main;
        QTRY_VERIFY_WITH_TIMEOUT((main = windows.mappedWindow(QStringLiteral("Pagoro 1.1"))),
                                 20000);
        if (text.isEmpty())
            return;
        const QString window = QString::number(*main);
        xdotool({"windowfocus", "--sync", window});
        xdotool({"mousemove", "--window", window, "400", "300", "click", "1"});
        xdotool({"type", "--delay", "12", text});
        xdotool({"key", "ctrl+a"});
        QTRY_VERIFY_WITH_TIMEOUT(windows.primarySelectionOwner().has_value(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
