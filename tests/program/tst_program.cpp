// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Windows.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The program with a recovery folder of its own, or with the one below the state folder given.
class Pagoro {
public:
    explicit Pagoro(const QString& stateHome = {})
        : stateHome_(stateHome.isEmpty() ? state_.path() : stateHome)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome_);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(PAGORO_BINARY), {});
    }

    QString folder() const { return stateHome_ + QStringLiteral("/pagoro/Wiederherstellung"); }
    // Every file but the running program's lock file.
    QStringList keptFiles() const
    {
        QStringList files = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
        files.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".lock")); });
        return files;
    }
    QByteArray onlyKeptText() const
    {
        const QStringList files = keptFiles();
        return files.size() == 1 ? readFile(folder() + u'/' + files.constFirst()) : QByteArray();
    }

    QProcess process;

private:
    QTemporaryDir state_;
    QString stateHome_;
};

constexpr uid_t kNobody = 65534;

// The program as the unprivileged user 65534 (root ignores modes), with a home and a state
// folder of that user's and a recovery folder that takes nothing: a full disk, or a plain file
// where the folder should be.
class PagoroOfAnotherUser {
public:
    explicit PagoroOfAnotherUser(const QString& folderState)
    {
        if (::geteuid() != 0)
            return;
        ::chmod(QFile::encodeName(base_.path()).constData(), 0755);
        for (const QString& folder : {home(), state()})
            if (!QDir().mkdir(folder) || !giveAway(folder))
                return;
        if (folderState == QStringLiteral("voll")) {
            const QByteArray where = QFile::encodeName(state());
            if (::mount("tmpfs", where.constData(), "tmpfs", 0,
                        "size=64k,uid=65534,gid=65534,mode=0700") != 0)
                return;
            mounted_ = where;
            QFile fill(state() + QStringLiteral("/voll"));
            if (!fill.open(QIODevice::WriteOnly))
                return;
            const QByteArray block(4096, 'v');
            while (fill.write(block) == block.size() && fill.flush()) {
            }
        } else {
            const QString pagoro = state() + QStringLiteral("/pagoro");
            QFile file(pagoro + QStringLiteral("/Wiederherstellung"));
            if (!QDir().mkdir(pagoro) || !giveAway(pagoro) || !file.open(QIODevice::WriteOnly) ||
                !giveAway(file.fileName()))
                return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state());
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // The X server's cookie, readable by that user.
        const QString cookie = qEnvironmentVariable("XAUTHORITY");
        if (!cookie.isEmpty()) {
            const QString copy = base_.filePath(QStringLiteral("Xauthority"));
            if (!QFile::copy(cookie, copy) || !giveAway(copy))
                return;
            environment.insert(QStringLiteral("XAUTHORITY"), copy);
        }
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("setpriv"),
                      {"--reuid=65534", "--regid=65534", "--clear-groups", "--", PAGORO_BINARY});
        ready = process.waitForStarted();
    }
    ~PagoroOfAnotherUser()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        if (!mounted_.isEmpty())
            ::umount2(mounted_.constData(), MNT_DETACH);
    }

    QString home() const { return base_.filePath(QStringLiteral("home")); }
    QString state() const { return base_.filePath(QStringLiteral("state")); }
    // Everything the program wrote to standard error so far.
    QByteArray errors()
    {
        errors_ += process.readAllStandardError();
        return errors_;
    }

    QProcess process;
    bool ready = false;

private:
    static bool giveAway(const QString& path)
    {
        return ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
    }

    QTemporaryDir base_;
    QByteArray mounted_;
    QByteArray errors_;
};

// The resident memory of a process in kB, 0 when it is gone.
qint64 residentKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    return 0;
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Where "Neu" is in the main window: the group box at 8,8, the button at 8,24 in it, 75 by 25.
const QStringList kNewButton{QStringLiteral("53"), QStringLiteral("44")};

QStringList temporaryFiles(const QString& folder)
{
    return QDir(folder).entryList(
        {QStringLiteral(".pagoro-*.tmp"), QStringLiteral(".pagoro-*.neu")},
        QDir::Files | QDir::Hidden | QDir::System);
}

// The text of the lock files in the folder, one after the other.
QByteArray lockTexts(const QString& folder)
{
    QByteArray texts;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral(".pagoro-*.lock")}, QDir::Files | QDir::Hidden))
        texts += readFile(folder + u'/' + name);
    return texts;
}

// A page of generated lines, as long as asked.
void writePage(const QString& path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray block;
    for (int line = 0; block.size() < (1 << 20); ++line)
        block += "<p>Zeile " + QByteArray::number(line) + " mit etwas Text darin.\r\n";
    for (qint64 written = 0; written < size; written += block.size())
        QCOMPARE(file.write(block.left(qMin<qint64>(block.size(), size - written))),
                 qMin<qint64>(block.size(), size - written));
}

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

    // What only a command needs is loaded when the command is first given, not at every start:
    // the desktop's program database for F5, the icon theme's plugins for the picture dialogs'
    // lists. The window icon needs no SVG renderer at all, and the page check's Tidy is loaded
    // by the check's own process only.
    void aStartLoadsNothingThatOnlyACommandNeeds_data()
    {
        QTest::addColumn<QByteArray>("library");
        QTest::newRow("GIO, for F5") << QByteArray("/libgio-2.0.so");
        QTest::newRow("SVG renderer") << QByteArray("/libQt6Svg.so");
        QTest::newRow("icon engine plugins") << QByteArray("/plugins/iconengines/");
        QTest::newRow("image format plugins") << QByteArray("/plugins/imageformats/");
        QTest::newRow("Tidy, for the page check") << QByteArray("/libtidy");
    }

    void aStartLoadsNothingThatOnlyACommandNeeds()
    {
        QFETCH(QByteArray, library);
        X11Windows windows;
        Pagoro pagoro;
        std::optional<std::uint32_t> main;
        QTRY_VERIFY_WITH_TIMEOUT((main = windows.mappedWindow(QStringLiteral("Pagoro 1.1"))),
                                 20000);
        QVERIFY(windows.answersPing(*main, 20000));
        const QByteArray maps =
            readFile(QStringLiteral("/proc/%1/maps").arg(pagoro.process.processId()));
        QVERIFY(maps.contains("/libQt6Widgets.so"));
        QVERIFY2(!maps.contains(library), maps.constData());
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

    // A termination signal that arrives while a long paste from another program is under way
    // ends the program with exit status 0 and the page kept: a paste into the page editor once
    // it is in, a paste into a field, which refuses so long a line, with its error box open.
    void aTerminationSignalDuringALongPasteKeepsThePage_data()
    {
        QTest::addColumn<bool>("intoField");
        QTest::newRow("page editor") << false;
        QTest::newRow("field of the title dialog") << true;
    }

    void aTerminationSignalDuringALongPasteKeepsThePage()
    {
        QFETCH(bool, intoField);
        QTemporaryDir offered;
        const QString file = offered.filePath(QStringLiteral("gross.txt"));
        QByteArray text;
        {
            QByteArray line(80, 'a');
            for (qsizetype i = 0; i < line.size(); i += 7)
                line[i] = ' ';
            line += "\r\n";
            text.reserve(50'000'000 + line.size());
            while (text.size() < 50'000'000)
                text += line;
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(text), text.size());
        }
        QProcess owner;
        owner.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-i", file});
        QVERIFY2(owner.waitForStarted(), "xclip is missing");
        const auto offeredTargets = [] {
            QProcess targets;
            targets.start(QStringLiteral("xclip"),
                          {"-selection", "clipboard", "-o", "-t", "TARGETS"});
            return targets.waitForFinished(10000) ? targets.readAllStandardOutput() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(offeredTargets().contains("UTF8_STRING"), 10000);

        X11Windows windows;
        Pagoro pagoro;
        typeIntoTheEditor(windows, pagoro, QStringLiteral("<p>"));
        xdotool({"key", "ctrl+End"});
        const auto pid = pid_t(pagoro.process.processId());
        if (intoField) {
            // "Grundgerüst (A)" is the first button of the column under "Elemente".
            const QString main = QString::number(*windows.mappedWindow("Pagoro 1.1"));
            xdotool({"mousemove", "--window", main, "69", "221", "click", "1"});
            std::optional<std::uint32_t> dialog;
            QTRY_VERIFY_WITH_TIMEOUT((dialog = windows.mappedWindow("Homepage-Titel")), 10000);
            const QString window = QString::number(*dialog);
            xdotool({"windowfocus", "--sync", window});
            xdotool({"mousemove", "--window", window, "200", "34", "click", "1"});
            xdotool({"key", "ctrl+v"});
            QTRY_COMPARE_WITH_TIMEOUT(windows.mappedCaptions().size(), 3, 60000);
        } else {
            const qint64 before = residentKb(pid);
            xdotool({"key", "ctrl+v"});
            // The text has arrived once the program holds as much again; turning it into the
            // page's bytes and inserting them takes seconds more.
            QTRY_VERIFY_WITH_TIMEOUT(residentKb(pid) > before + text.size() / 1000, 60000);
        }
        ::kill(pid, SIGTERM);
        QVERIFY(pagoro.process.waitForFinished(120000));
        QCOMPARE(pagoro.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(pagoro.process.exitCode(), 0);
        const QByteArray kept = pagoro.onlyKeptText();
        const QByteArray page = intoField ? QByteArray("<p>") : "<p>" + text;
        QCOMPARE(kept.size(), page.size());
        QVERIFY(kept == page);
        owner.kill();
        owner.waitForFinished();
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

    // The composer's text, typed and not accepted, is kept on a termination signal in a file
    // named after its window.
    void terminationSignalsKeepTheComposedText()
    {
        X11Windows windows;
        Pagoro pagoro;
        QVERIFY(pagoro.process.waitForStarted());
        typeIntoTheComposer(windows, QStringLiteral("Absatz"));

        ::kill(pid_t(pagoro.process.processId()), SIGTERM);
        QVERIFY(pagoro.process.waitForFinished(10000));
        QCOMPARE(pagoro.process.exitCode(), 0);
        const QStringList files = pagoro.keptFiles();
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.constFirst().endsWith(QStringLiteral(" Text.html")),
                 qPrintable(files.constFirst()));
        QCOMPARE(pagoro.onlyKeptText(), QByteArray("Absatz"));
    }

    // A page that the recovery folder does not take is not given up: "Neu" leaves it and says
    // why; given again, it goes ahead. A termination signal puts it in the home folder instead.
    void aPageThatCannotBeKeptIsNeverDiscardedUnkept_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("volle Platte, Neu") << "voll"
                                           << "kein Platz" << false;
        QTest::newRow("Datei statt Ordner, Neu") << "Datei"
                                                 << "Ordner nicht sicher" << false;
        QTest::newRow("volle Platte, SIGTERM") << "voll"
                                               << "kein Platz" << true;
        QTest::newRow("Datei statt Ordner, SIGTERM") << "Datei"
                                                     << "Ordner nicht sicher" << true;
    }

    void aPageThatCannotBeKeptIsNeverDiscardedUnkept()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        QFETCH(bool, bySignal);
        X11Windows windows;
        PagoroOfAnotherUser pagoro(folder);
        if (!pagoro.ready)
            QSKIP("needs root to act as user 65534 and mount a small disk: not tested");
        std::optional<std::uint32_t> main;
        QTRY_VERIFY_WITH_TIMEOUT((main = windows.mappedWindow(QStringLiteral("Pagoro 1.1"))),
                                 20000);
        const QString window = QString::number(*main);
        xdotool({"windowfocus", "--sync", window});
        xdotool({"mousemove", "--window", window, "400", "300", "click", "1"});
        xdotool({"type", "--delay", "12", "<p>Entwurf"});

        if (bySignal) {
            QTRY_VERIFY_WITH_TIMEOUT(
                (xdotool({"key", "ctrl+a"}), windows.primarySelectionOwner().has_value()), 10000);
            ::kill(pid_t(pagoro.process.processId()), SIGTERM);
            QVERIFY(pagoro.process.waitForFinished(10000));
            QCOMPARE(pagoro.process.exitCode(), 0);
            onlyFallbackFile(pagoro, QString(), "<p>Entwurf");
            return;
        }

        // The snapshot after the pause fails, and says so.
        QTRY_VERIFY_WITH_TIMEOUT(pagoro.errors().contains("pagoro: "), 20000);
        xdotool(QStringList{"mousemove", "--window", window} + kNewButton +
                QStringList{"click", "1"});
        QString box;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QString& caption : windows.mappedCaptions())
                    if (caption != QStringLiteral("Pagoro 1.1"))
                        box = caption;
                return !box.isEmpty();
            }(),
            10000);
        // A triple click selects the box's line of text, which becomes the primary selection.
        const QString boxWindow = QString::number(*windows.mappedWindow(box));
        const QString message =
            QStringLiteral("Seite konnte nicht gesichert werden: %1.").arg(reason);
        QTRY_COMPARE_WITH_TIMEOUT((xdotool({"mousemove", "--window", boxWindow, "150", "20",
                                            "click", "--repeat", "3", "--delay", "50", "1"}),
                                   windows.selectionText("PRIMARY").value_or(QByteArray())),
                                  message.toUtf8(), 10000);
        xdotool({"windowfocus", "--sync", boxWindow});
        xdotool({"key", "Return"});
        QTRY_COMPARE_WITH_TIMEOUT(windows.mappedCaptions(), QStringList{"Pagoro 1.1"}, 10000);

        // The page is still there.
        xdotool({"windowfocus", "--sync", window});
        xdotool({"mousemove", "--window", window, "400", "300", "click", "1"});
        xdotool({"key", "ctrl+a"});
        QTRY_COMPARE_WITH_TIMEOUT(windows.selectionText("PRIMARY").value_or(QByteArray()),
                                  QByteArray("<p>Entwurf"), 10000);

        // Told once, the user is not held: "Neu" again clears the page.
        xdotool(QStringList{"mousemove", "--window", window} + kNewButton +
                QStringList{"click", "1"});
        xdotool({"mousemove", "--window", window, "400", "300", "click", "1"});
        xdotool({"type", "--delay", "12", "x"});
        xdotool({"key", "ctrl+a"});
        QTRY_COMPARE_WITH_TIMEOUT(windows.selectionText("PRIMARY").value_or(QByteArray()),
                                  QByteArray("x"), 10000);
        QCOMPARE(windows.mappedCaptions(), QStringList{"Pagoro 1.1"});
    }

    // A program killed while it writes a long page's snapshot leaves the snapshot's temporary
    // file; the next start removes it.
    void aKilledSnapshotLeavesNothingForTheNextStart_data()
    {
        QTest::addColumn<qint64>("killAt"); // bytes of the temporary file
        QTest::newRow("5 MB") << qint64(5'000'000);
        QTest::newRow("30 MB") << qint64(30'000'000);
        QTest::newRow("60 MB") << qint64(60'000'000);
    }

    void aKilledSnapshotLeavesNothingForTheNextStart()
    {
        QFETCH(qint64, killAt);
        QTemporaryDir files, state;
        const QString page = files.filePath(QStringLiteral("gross.html"));
        writePage(page, 100'000'000);
        X11Windows windows;
        std::optional<Pagoro> killed(std::in_place, state.path());
        QString window;
        mainWindowOf(killed->process, window);
        openInDialog(windows, window, page);
        typeIntoPage(window, QStringLiteral("x"));

        const QString folder = killed->folder();
        bool reached = false;
        for (QDeadlineTimer deadline(120000); !reached && !deadline.hasExpired(); QTest::qWait(1)) {
            for (const QString& name : temporaryFiles(folder))
                reached = reached || QFileInfo(folder + u'/' + name).size() >= killAt;
        }
        QVERIFY(reached);
        killed->process.kill();
        QVERIFY(killed->process.waitForFinished(10000));
        QVERIFY(!temporaryFiles(folder).isEmpty());

        Pagoro next(state.path());
        mainWindowOf(next.process, window);
        QTRY_COMPARE_WITH_TIMEOUT(temporaryFiles(folder), QStringList(), 20000);
    }

    // The recovery folder is the program's own: a save into it is refused before a byte is
    // written, be it onto the program's own snapshot or another instance's.
    void aSaveIntoTheRecoveryFolderIsRefused_data()
    {
        QTest::addColumn<bool>("byAnother");
        QTest::newRow("its own snapshot") << false;
        QTest::newRow("another instance's snapshot") << true;
    }

    void aSaveIntoTheRecoveryFolderIsRefused()
    {
        QFETCH(bool, byAnother);
        QTemporaryDir state;
        X11Windows windows;
        Pagoro first(state.path());
        QString window;
        mainWindowOf(first.process, window);
        typeIntoPage(window, QStringLiteral("<p>meine Seite"));
        QTRY_COMPARE_WITH_TIMEOUT(first.onlyKeptText(), QByteArray("<p>meine Seite"), 20000);
        const QString kept = first.folder() + u'/' + first.keptFiles().constFirst();

        std::optional<Pagoro> second;
        QString saving = window;
        QString typed = QStringLiteral("<p>meine Seite");
        if (byAnother) {
            second.emplace(state.path());
            mainWindowOf(second->process, saving);
            typed = QStringLiteral("<p>andere Seite");
            typeIntoPage(saving, typed);
        }
        focus(saving);
        xdotool({"key", "ctrl+s"});
        enterInDialog(windows, QStringLiteral("Speichern unter"), kept);
        QCOMPARE(boxText(windows),
                 QStringLiteral("Im Ordner Wiederherstellung wird nicht gespeichert: Pagoro "
                                "räumt ihn selbst auf. Bitte einen anderen Ordner wählen."));
        xdotool({"key", "Return"});
        QTRY_VERIFY_WITH_TIMEOUT(!windows.mappedWindow(QStringLiteral("Pagoro")), 10000);
        QCOMPARE(readFile(kept), QByteArray("<p>meine Seite"));
        // The page stays.
        typeIntoPage(saving, QString());
        QTRY_COMPARE_WITH_TIMEOUT(windows.selectionText("PRIMARY").value_or(QByteArray()),
                                  typed.toUtf8(), 10000);
    }

    // A kept page that one instance has opened is that instance's: a third instance's tidying
    // leaves it, and "Neu" and the end leave it as it is.
    void aKeptPageOpenInOneInstanceIsNotTidiedByAnother()
    {
        QTemporaryDir state;
        const QString folder = state.path() + QStringLiteral("/pagoro/Wiederherstellung");
        QVERIFY(QDir().mkpath(folder));
        const std::time_t now = std::time(nullptr);
        QStringList pages;
        for (int page = 0; page < 100; ++page) {
            const std::time_t when = now - (100 - page) * 3600;
            std::tm local{};
            ::localtime_r(&when, &local);
            char name[64];
            std::strftime(name, sizeof name, "%Y-%m-%d %H-%M-%S.html", &local);
            pages << folder + u'/' + QString::fromLatin1(name);
            QFile file(pages.constLast());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<p>Seite " + QByteArray::number(page));
            file.close();
            const timespec times[2] = {{when, 0}, {when, 0}};
            QCOMPARE(
                ::utimensat(AT_FDCWD, QFile::encodeName(pages.constLast()).constData(), times, 0),
                0);
        }
        const QString oldest = pages.constFirst();

        X11Windows windows;
        Pagoro holder(state.path());
        QString window;
        mainWindowOf(holder.process, window);
        openInDialog(windows, window, oldest);
        typeIntoPage(window, QString());
        QTRY_COMPARE_WITH_TIMEOUT(windows.selectionText("PRIMARY").value_or(QByteArray()),
                                  QByteArray("<p>Seite 0"), 10000);

        {
            Pagoro adding(state.path());
            QString added;
            mainWindowOf(adding.process, added);
            typeIntoPage(added, QStringLiteral("<p>dazu"));
            ::kill(pid_t(adding.process.processId()), SIGTERM);
            QVERIFY(adding.process.waitForFinished(10000));
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 101);
        {
            Pagoro tidying(state.path());
            QString third;
            mainWindowOf(tidying.process, third);
            ::kill(pid_t(tidying.process.processId()), SIGTERM);
            QVERIFY(tidying.process.waitForFinished(10000));
        }
        QCOMPARE(readFile(oldest), QByteArray("<p>Seite 0"));
        QVERIFY(lockTexts(folder).contains(QFileInfo(oldest).fileName().toUtf8() + '\n'));

        // "Neu" and the end leave it as it is, and make no copy of it.
        xdotool(QStringList{"mousemove", "--window", window} + kNewButton +
                QStringList{"click", "1"});
        ::kill(pid_t(holder.process.processId()), SIGTERM);
        QVERIFY(holder.process.waitForFinished(10000));
        QCOMPARE(readFile(oldest), QByteArray("<p>Seite 0"));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 101);
    }

    // A composer's text that the recovery folder does not take goes to the home folder, as the
    // page would, and standard error names the file.
    void aComposedTextThatCannotBeKeptGoesToTheHomeFolder()
    {
        X11Windows windows;
        PagoroOfAnotherUser pagoro(QStringLiteral("Datei"));
        if (!pagoro.ready)
            QSKIP("needs root to act as user 65534: not tested");
        typeIntoTheComposer(windows, QStringLiteral("Absatz"));

        ::kill(pid_t(pagoro.process.processId()), SIGTERM);
        QVERIFY(pagoro.process.waitForFinished(10000));
        QCOMPARE(pagoro.process.exitCode(), 0);
        onlyFallbackFile(pagoro, QStringLiteral(" Text"), "Absatz");
    }

private:
    std::optional<X11Windows> stayingClient;

    // Opens the composer "Text" and types into it, selecting everything, so that the program has
    // read every key once it owns the selection.
    static void typeIntoTheComposer(X11Windows& windows, const QString& text)
    {
        std::optional<std::uint32_t> main, composer;
        QTRY_VERIFY_WITH_TIMEOUT((main = windows.mappedWindow(QStringLiteral("Pagoro 1.1"))),
                                 20000);
        // "Text" is the sixth button of the column under "Elemente".
        xdotool({"mousemove", "--window", QString::number(*main), "69", "445", "click", "1"});
        QTRY_VERIFY_WITH_TIMEOUT((composer = windows.mappedWindow(QStringLiteral("Text"))), 10000);
        const QString window = QString::number(*composer);
        xdotool({"windowfocus", "--sync", window});
        xdotool({"mousemove", "--window", window, "200", "100", "click", "1"});
        xdotool({"type", "--delay", "12", text});
        xdotool({"key", "ctrl+a"});
        QTRY_VERIFY_WITH_TIMEOUT(windows.primarySelectionOwner().has_value(), 10000);
    }

    // The home folder holds only the fallback file with the text, named after the window it
    // comes from (empty for the page), for the user alone, and standard error names it.
    static void onlyFallbackFile(PagoroOfAnotherUser& pagoro, const QString& window,
                                 const QByteArray& text)
    {
        const QStringList files = QDir(pagoro.home()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1);
        const QRegularExpression named(
            QStringLiteral(R"(^Pagoro-Wiederherstellung \d{4}-\d\d-\d\d \d\d-\d\d-\d\d%1\.html$)")
                .arg(QRegularExpression::escape(window)));
        QVERIFY2(named.match(files.constFirst()).hasMatch(), qPrintable(files.constFirst()));
        const QString file = pagoro.home() + u'/' + files.constFirst();
        QCOMPARE(readFile(file), text);
        QCOMPARE(modeOf(file), mode_t(0600));
        QVERIFY2(pagoro.errors().contains(QFile::encodeName(file)), pagoro.errors().constData());
    }

    // The main window of the program in that process, once it is shown.
    static void mainWindowOf(QProcess& process, QString& window)
    {
        QVERIFY(process.waitForStarted());
        const auto search = [&] {
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"),
                          {"search", "--all", "--onlyvisible", "--pid",
                           QString::number(process.processId()), "--name", "^Pagoro 1\\.1$"});
            xdotool.waitForFinished(10000);
            return QString::fromLatin1(xdotool.readAllStandardOutput()).trimmed();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!(window = search()).isEmpty(), 20000);
    }

    // The window on top of the others and active, as a click on it would make it.
    static void focus(const QString& window)
    {
        xdotool({"windowraise", window});
        xdotool({"windowfocus", "--sync", window});
    }

    // Types into the editor and selects everything, so that the program has read every key once
    // it owns the selection.
    static void typeIntoPage(const QString& window, const QString& text)
    {
        focus(window);
        xdotool({"mousemove", "--window", window, "400", "300", "click", "1"});
        xdotool({"key", "ctrl+End"});
        if (!text.isEmpty())
            xdotool({"type", "--delay", "12", text});
        xdotool({"key", "ctrl+a"});
    }

    static void openInDialog(X11Windows& windows, const QString& window, const QString& path)
    {
        focus(window);
        xdotool({"key", "ctrl+o"});
        enterInDialog(windows, QStringLiteral("Öffnen"), path);
    }

    // The name of an existing file brings up the file dialog's completion list, which has the
    // application's name for caption: Escape closes it before Return accepts the dialog.
    static void enterInDialog(X11Windows& windows, const QString& caption, const QString& path)
    {
        std::optional<std::uint32_t> dialog;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = windows.mappedWindow(caption)), 10000);
        xdotool({"windowfocus", "--sync", QString::number(*dialog)});
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "12", path});
        QTRY_VERIFY_WITH_TIMEOUT(windows.mappedWindow(QStringLiteral("Pagoro")), 10000);
        xdotool({"key", "Escape"});
        QTRY_VERIFY_WITH_TIMEOUT(!windows.mappedWindow(QStringLiteral("Pagoro")), 10000);
        xdotool({"key", "Return"});
        QTRY_VERIFY_WITH_TIMEOUT(!windows.mappedWindow(caption), 10000);
    }

    // The text of the error box on the screen: a triple click selects its line, which becomes
    // the primary selection.
    static QString boxText(X11Windows& windows)
    {
        std::optional<std::uint32_t> box;
        QDeadlineTimer deadline(10000);
        while (!(box = windows.mappedWindow(QStringLiteral("Pagoro"))) && !deadline.hasExpired())
            QTest::qWait(20);
        if (!box)
            return {};
        const QString window = QString::number(*box);
        QByteArray text;
        while (!deadline.hasExpired()) {
            xdotool({"mousemove", "--window", window, "150", "20", "click", "--repeat", "3",
                     "--delay", "50", "1"});
            text = windows.selectionText("PRIMARY").value_or(QByteArray());
            if (text.endsWith('.'))
                break;
        }
        xdotool({"windowfocus", "--sync", window});
        return QString::fromUtf8(text);
    }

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
