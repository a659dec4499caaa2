// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppError.h"
#include "DocumentFile.h"
#include "MemoryEditor.h"

#include <QtTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pagoro;

namespace {

constexpr uid_t Nobody = 65534;

std::string bytes(const QByteArray& a) { return std::string(a.constData(), std::size_t(a.size())); }

enum class Failure { None, Open, Create, Write };

std::string messageFor(Failure failure, const std::string& path)
{
    switch (failure) {
    case Failure::None: return {};
    case Failure::Open: return "Kann Datei " + path + " nicht öffnen";
    case Failure::Create: return "Kann Datei " + path + " nicht erstellen";
    case Failure::Write: return "Stream-Write-Fehler ";
    }
    return {};
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

mode_t modeOf(const std::string& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode;
}

QStringList entries(const std::string& folder)
{
    return QDir(QFile::decodeName(folder.c_str()))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// The AppError message an operation ended with; empty when it succeeded.
std::string messageOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const AppError& e) {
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
ChildOutcome runInChild(const std::function<bool()>& prepare,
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
    if (report.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the child process failed");
    return {report[0] == '+', report.substr(1)};
}

// Root passes every file mode check, so the child becomes the unprivileged user nobody; anyone else
// is checked already. False when nobody cannot reach the fixture.
bool becomeUnprivileged(const std::string& fixture)
{
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
         ::setresuid(Nobody, Nobody, Nobody) != 0))
        return false;
    return ::access(fixture.c_str(), W_OK | X_OK) == 0;
}

} // namespace

class TestDocumentFile : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::string root_; // the fixture folder, ending in a slash

    std::string at(const std::string& name) const { return root_ + name; }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        root_ = QFile::encodeName(dir_->path()).toStdString() + "/";
    }

    void cleanup() { dir_.reset(); }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("saved");

        QByteArray all, allNormalised;
        for (int b = 1; b < 256; ++b) {
            all += char(b);
            allNormalised += (b == '\r' || b == '\n') ? QByteArray("\r\n") : QByteArray(1, char(b));
        }
        QTest::newRow("every byte 1..255") << all << allNormalised;
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("NUL in the middle") << QByteArray("a\nb\0c\r\n", 7) << QByteArray("a\r\nb");
        QTest::newRow("0 bytes") << QByteArray() << QByteArray();
        QTest::newRow("no line break at the end") << QByteArray("</html>") << QByteArray("</html>");
        const QByteArray large = QByteArray("<p>\xe4\xf6\xfc</p>\r\n").repeated(100000);
        QTest::newRow("larger than one read") << large << large;
    }

    void roundTrip()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, saved);
        writeFile(at("in.html"), bytes(file));
        writeFile(at("out.html"), "an older and longer page that the save replaces");
        MemoryEditor editor(1 << 22);
        DocumentBuffer document(editor);
        document.SetText("typed before loading");

        LoadDocument(document, at("in.html"));
        QCOMPARE(document.GetText(), bytes(saved));
        SaveDocument(document, at("out.html"));

        QCOMPARE(readFile(at("out.html")), bytes(saved));
        QCOMPARE(entries(root_), QStringList({"in.html", "out.html"}));
        QCOMPARE(editor.suspended, 0);
    }

    void nameBytesArePassedThrough()
    {
        const std::string name = at("gr\xfc\xdf\xe9 100%s.html"); // Windows-1252, not UTF-8
        // QTemporaryDir cannot remove a name that is not in the locale's encoding.
        const auto remove = qScopeGuard([&] { ::unlink(name.c_str()); });
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("<p>");
        SaveDocument(document, name);
        QCOMPARE(readFile(name), std::string("<p>"));
        document.Clear();
        LoadDocument(document, name);
        QCOMPARE(document.GetText(), std::string("<p>"));
    }

    void loadingTheSameTextHandsNothingToTheEditor()
    {
        writeFile(at("page.html"), "a\nb");
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("a\r\nb");
        const int before = editor.replacements;
        LoadDocument(document, at("page.html"));
        QCOMPARE(editor.replacements, before);
        QCOMPARE(editor.suspended, 0);
    }

    void loadingTooMuchThrowsBufferFullAndResumesRedrawing()
    {
        writeFile(at("page.html"), "more than four");
        MemoryEditor editor(4);
        DocumentBuffer document(editor);
        document.SetText("old");
        QCOMPARE(messageOf([&] { LoadDocument(document, at("page.html")); }),
                 std::string("Text überschreitet Memo-Kapazität"));
        QCOMPARE(document.GetText(), std::string("old"));
        QCOMPARE(editor.suspended, 0);
    }

    void loadFailures_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("missing file") << QByteArray("missing.html");
        QTest::newRow("format characters") << QByteArray("100%s %d %n%%.html");
        QTest::newRow("folder") << QByteArray("folder");
        QTest::newRow("below a file") << QByteArray("page.html/x");
        QTest::newRow("FIFO without a writer") << QByteArray("fifo");
    }

    void loadFailures()
    {
        QFETCH(QByteArray, name);
        QVERIFY(QDir().mkdir(dir_->filePath("folder")));
        QCOMPARE(::mkfifo(at("fifo").c_str(), 0666), 0);
        writeFile(at("page.html"), "file");
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("old");
        const std::string path = at(bytes(name));

        QCOMPARE(messageOf([&] { LoadDocument(document, path); }), messageFor(Failure::Open, path));
        QCOMPARE(document.GetText(), std::string("old"));
        QCOMPARE(editor.suspended, 0);
    }

    void loadingAnEmptyPathFails()
    {
        MemoryEditor editor;
        DocumentBuffer document(editor);
        QCOMPARE(messageOf([&] { LoadDocument(document, ""); }), messageFor(Failure::Open, ""));
    }

    void saveFailures_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("absolute"); // the name is not below the fixture
        QTest::addColumn<Failure>("failure");
        const auto create = Failure::Create;
        QTest::newRow("missing folder") << QByteArray("missing/page.html") << false << create;
        QTest::newRow("format characters")
            << QByteArray("missing/100%s %d %n%%.html") << false << create;
        QTest::newRow("folder") << QByteArray("folder") << false << create;
        QTest::newRow("folder with a slash") << QByteArray("folder/") << false << create;
        QTest::newRow("below a file") << QByteArray("page.html/x") << false << create;
        QTest::newRow("name too long") << QByteArray(300, 'x') << false << create;
        QTest::newRow("link into a missing folder") << QByteArray("broken") << false << create;
        QTest::newRow("FIFO without a reader") << QByteArray("fifo") << false << create;
        QTest::newRow("empty name") << QByteArray() << true << create;
        QTest::newRow("full device") << QByteArray("/dev/full") << true << Failure::Write;
    }

    void saveFailures()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, absolute);
        QFETCH(Failure, failure);
        QVERIFY(QDir().mkdir(dir_->filePath("folder")));
        QCOMPARE(::mkfifo(at("fifo").c_str(), 0666), 0);
        QCOMPARE(::symlink("missing/page.html", at("broken").c_str()), 0);
        writeFile(at("page.html"), "old");
        const QStringList before = entries(root_);
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("new");
        const std::string path = absolute ? bytes(name) : at(bytes(name));

        QCOMPARE(messageOf([&] { SaveDocument(document, path); }), messageFor(failure, path));
        QCOMPARE(readFile(at("page.html")), std::string("old"));
        QCOMPARE(entries(root_), before);
    }

    // Each row runs in a child process as an unprivileged user, in the folder "shared" holding
    // "page.html" (unless fileMode is -1), both owned by the test.
    void withoutRights_data()
    {
        QTest::addColumn<bool>("save"); // else load
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<Failure>("failure");
        const auto create = Failure::Create;
        QTest::newRow("load: no read right") << false << 0777 << 0200 << Failure::Open;
        QTest::newRow("save: read-only file") << true << 0777 << 0444 << create;
        QTest::newRow("save: no right at all") << true << 0777 << 0 << create;
        QTest::newRow("save: new file, folder not writable") << true << 0555 << -1 << create;
        QTest::newRow("save: writable file, folder not writable")
            << true << 0555 << 0666 << Failure::None;
        QTest::newRow("save: someone else's writable file, sticky folder")
            << true << 01777 << 0666 << Failure::None;
        QTest::newRow("save: new file, writable folder") << true << 0777 << -1 << Failure::None;
    }

    void withoutRights()
    {
        QFETCH(bool, save);
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(Failure, failure);
        const std::string folder = at("shared");
        const std::string path = folder + "/page.html";
        QCOMPARE(::chmod(root_.c_str(), 0777), 0);
        QCOMPARE(::mkdir(folder.c_str(), 0777), 0);
        if (fileMode >= 0) {
            writeFile(path, "old");
            QCOMPARE(::chmod(path.c_str(), mode_t(fileMode)), 0);
        }
        QCOMPARE(::chmod(folder.c_str(), mode_t(folderMode)), 0);
        const auto restore = qScopeGuard([&] { ::chmod(folder.c_str(), 0777); });
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("new");

        const auto operation = [&] {
            if (save)
                SaveDocument(document, path);
            else
                LoadDocument(document, path);
        };
        const ChildOutcome outcome =
            runInChild([&] { return becomeUnprivileged(root_); }, operation);

        if (!outcome.prepared)
            QSKIP("cannot run as the unprivileged user 65534 here: file modes not tested");
        QCOMPARE(outcome.message, messageFor(failure, path));
        const bool written = save && failure == Failure::None;
        QCOMPARE(exists(path), written || fileMode >= 0);
        if (fileMode >= 0)
            QCOMPARE(modeOf(path) & 07777, mode_t(fileMode));
        if (exists(path)) {
            QCOMPARE(::chmod(path.c_str(), 0600), 0); // for a test run without root
            QCOMPARE(readFile(path), std::string(written ? "new" : "old"));
        }
        QCOMPARE(entries(folder), exists(path) ? QStringList{"page.html"} : QStringList{});
    }

    void fullDiskKeepsTheOldFile()
    {
        const std::string disk = at("disk");
        QCOMPARE(::mkdir(disk.c_str(), 0777), 0);
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("cannot mount a small tmpfs here (needs root and mount rights): full disk not "
                  "tested");
        const auto unmount = qScopeGuard([&] { ::umount2(disk.c_str(), MNT_DETACH); });
        const std::string path = disk + "/page.html";
        const std::string old(10000, 'o');
        writeFile(path, old);
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText(std::string(200000, 'n'));

        QCOMPARE(messageOf([&] { SaveDocument(document, path); }),
                 messageFor(Failure::Write, path));
        QCOMPARE(readFile(path), old);
        QCOMPARE(entries(disk), QStringList{"page.html"});
    }

    void fileSizeLimitKeepsTheOldFile()
    {
        const std::string path = at("page.html");
        writeFile(path, "old");
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText(std::string(100000, 'n'));
        const auto limitFileSize = [] {
            const rlimit limit{4096, 4096};
            return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        };

        const ChildOutcome outcome =
            runInChild(limitFileSize, [&] { SaveDocument(document, path); });

        QVERIFY(outcome.prepared);
        QCOMPARE(outcome.message, messageFor(Failure::Write, path));
        QCOMPARE(readFile(path), std::string("old"));
        QCOMPARE(entries(root_), QStringList{"page.html"});
    }

    // The fixture: "real.html", and in "sub" the file "real.html" and the link "hop.html" to it.
    void linksStayLinks_data()
    {
        QTest::addColumn<QByteArray>("linkTarget");
        QTest::addColumn<bool>("absolute");   // the link holds the fixture's path before linkTarget
        QTest::addColumn<QByteArray>("real"); // the file that gets the text
        QTest::newRow("relative") << QByteArray("real.html") << false << QByteArray("real.html");
        QTest::newRow("absolute") << QByteArray("real.html") << true << QByteArray("real.html");
        QTest::newRow("into a sub folder")
            << QByteArray("sub/real.html") << false << QByteArray("sub/real.html");
        QTest::newRow("to a link in a sub folder")
            << QByteArray("sub/hop.html") << false << QByteArray("sub/real.html");
        QTest::newRow("to a missing file")
            << QByteArray("sub/new.html") << false << QByteArray("sub/new.html");
    }

    void linksStayLinks()
    {
        QFETCH(QByteArray, linkTarget);
        QFETCH(bool, absolute);
        QFETCH(QByteArray, real);
        QCOMPARE(::mkdir(at("sub").c_str(), 0777), 0);
        writeFile(at("real.html"), "old");
        writeFile(at("sub/real.html"), "old");
        QCOMPARE(::symlink("real.html", at("sub/hop.html").c_str()), 0);
        const std::string target = (absolute ? root_ : std::string()) + bytes(linkTarget);
        QCOMPARE(::symlink(target.c_str(), at("link.html").c_str()), 0);
        const QStringList before = entries(root_);
        QStringList subAfter = entries(at("sub"));
        if (!exists(at(bytes(real)))) { // every missing file of the table is in "sub"
            subAfter.append(QFileInfo(real).fileName());
            subAfter.sort();
        }
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("new");

        SaveDocument(document, at("link.html"));

        QVERIFY(std::filesystem::is_symlink(at("link.html")));
        QCOMPARE(std::filesystem::read_symlink(at("link.html")).string(), target);
        QCOMPARE(readFile(at(bytes(real))), std::string("new"));
        for (const char* other : {"real.html", "sub/real.html"})
            if (other != real)
                QCOMPARE(readFile(at(other)), std::string("old"));
        QCOMPARE(entries(root_), before);
        QCOMPARE(entries(at("sub")), subAfter);
    }

    void savingKeepsTheMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0640") << 0640;
        QTest::newRow("0604") << 0604;
        QTest::newRow("0755") << 0755;
        QTest::newRow("02750") << 02750;
    }

    // Saved by the file's unprivileged owner: writes by root keep the set-group-ID bit anyway.
    void savingKeepsTheMode()
    {
        QFETCH(int, mode);
        const std::string path = at("page.html");
        writeFile(path, "old");
        if (::geteuid() == 0) {
            QCOMPARE(::chown(root_.c_str(), Nobody, Nobody), 0);
            QCOMPARE(::chown(path.c_str(), Nobody, Nobody), 0);
        }
        QCOMPARE(::chmod(path.c_str(), mode_t(mode)), 0);
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("new");

        const ChildOutcome outcome = runInChild([&] { return becomeUnprivileged(root_); },
                                                [&] { SaveDocument(document, path); });

        if (!outcome.prepared)
            QSKIP("cannot run as the unprivileged user 65534 here: file modes not tested");
        QCOMPARE(outcome.message, std::string());
        QCOMPARE(readFile(path), std::string("new"));
        QCOMPARE(modeOf(path) & 07777, mode_t(mode));
    }

    void savingKeepsTheOwner()
    {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user: owner not tested");
        const std::string path = at("page.html");
        writeFile(path, "old");
        QCOMPARE(::chown(path.c_str(), Nobody, Nobody), 0);
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("new");
        SaveDocument(document, path);
        struct stat status {};
        QCOMPARE(::stat(path.c_str(), &status), 0);
        QCOMPARE(status.st_uid, Nobody);
        QCOMPARE(status.st_gid, gid_t(Nobody));
    }

    void newFilesFollowTheUmask_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("027") << 027 << 0640;
        QTest::newRow("077") << 077 << 0600;
    }

    void newFilesFollowTheUmask()
    {
        QFETCH(int, umask);
        QFETCH(int, mode);
        const mode_t previous = ::umask(mode_t(umask));
        const auto restore = qScopeGuard([&] { ::umask(previous); });
        MemoryEditor editor;
        DocumentBuffer document(editor);
        SaveDocument(document, at("new.html"));
        QCOMPARE(modeOf(at("new.html")) & 07777, mode_t(mode));
    }

    void devicesAreWrittenInPlace()
    {
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("new\r\n");
        SaveDocument(document, "/dev/null");
        QVERIFY(S_ISCHR(modeOf("/dev/null")));
    }

    void fifosAreWrittenInPlace()
    {
        const std::string fifo = at("fifo");
        QCOMPARE(::mkfifo(fifo.c_str(), 0666), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        const auto closeReader = qScopeGuard([&] { ::close(reader); });
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("new\r\n");

        SaveDocument(document, fifo);

        char received[16];
        QCOMPARE(::read(reader, received, sizeof received), ssize_t(5));
        QCOMPARE(std::string(received, 5), std::string("new\r\n"));
        QVERIFY(S_ISFIFO(modeOf(fifo)));
    }
};

QTEST_APPLESS_MAIN(TestDocumentFile)
#include "tst_documentfile.moc"
