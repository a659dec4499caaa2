// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppError.h"
#include "DocumentFile.h"
#include "FileFixture.h"
#include "MemoryEditor.h"
#include "RecoveryFolder.h"
#include "SafeReplace.h"

#include <QtTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/acl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace pagoro;

namespace {

// Checks that replacing a page's contents either succeeds whole or leaves the old page as it was,
// with mode, owner, ACL and links preserved. Tests that need another user, a resource limit or a
// system call filter do their save in a child process, because such changes cannot be taken back;
// the child reports whether its preparation worked and which error message came out. Other tests
// start a separate saver program, so that it can be killed or run with a preloaded library. Most
// checks come in pairs: what the page holds, and which entries are left beside it. Set-ups the
// machine does not allow are skipped.
constexpr uid_t Nobody = 65534;

// Root passes every file mode check, so the child becomes the unprivileged user nobody; anyone else
// is checked already. False when nobody cannot reach the fixture.
bool dropPrivileges()
{
    // The order matters: groups and group id go first, because once the user id is no longer
    // root's the process may not change them. Setting the real, effective and saved ids together
    // leaves no way back to root, so this belongs in a child process.
    return ::geteuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setresgid(Nobody, Nobody, Nobody) == 0 &&
            ::setresuid(Nobody, Nobody, Nobody) == 0);
}

// access tests with the real user id, which dropPrivileges has changed as well. A fixture below a
// folder that the user may not enter gives false, and the calling tests then skip.
bool becomeUnprivileged(const std::string& fixture)
{
    return dropPrivileges() && ::access(fixture.c_str(), W_OK | X_OK) == 0;
}

// Makes the folder and covers it with a tmpfs of the given size, such as "64k". False means that
// one of the two steps failed; the bare folder may then remain. Unmounting is left to the caller.
bool mountSmallDisk(const std::string& folder, const char* size)
{
    const std::string options = std::string("size=") + size;
    return ::mkdir(folder.c_str(), 0777) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Turns the access ACL into one comparable line. The text and the ACL are separate allocations of
// the library, and both are released with acl_free.
std::string aclText(const std::string& path)
{
    const acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl)
        return "none";
    char* text = ::acl_to_any_text(acl, nullptr, ',', 0);
    std::string result = text ? text : "";
    ::acl_free(text);
    ::acl_free(acl);
    return result;
}

// Reads the attribute of the entry itself, not of a link's target. A failed read gives "missing",
// and so does a value longer than the 256 bytes of the buffer.
std::string attribute(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t size = ::lgetxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? "missing" : std::string(value, std::size_t(size));
}

// The operation's AppError, with the error number it left in errno added when that is not the
// expected one.
std::function<void()> expectingErrno(int expected, std::function<void()> operation)
{
    // The returned function holds copies of both arguments, so it can be run later in a child
    // process after the caller's temporaries are gone.
    return [expected, operation] {
        try {
            operation();
        } catch (const AppError& e) {
            // errno is read first in the handler, before another call can change it. A different
            // number makes the message longer, so the comparison in the test fails and shows the
            // actual cause.
            if (errno != expected)
                throw AppError(std::string(e.what()) + " (errno " + std::strerror(errno) + ")");
            throw;
        }
    };
}

// Files the test makes with a modification time this far back are stale to a save.
constexpr std::time_t MinutesAgo = 2 * 60;

// Puts access and modification time two minutes back. Links get the date themselves, so a planted
// link can be as stale as a planted file.
bool setTimeBack(const std::string& path)
{
    const timespec times[2] = {{std::time(nullptr) - MinutesAgo, 0},
                               {std::time(nullptr) - MinutesAgo, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

#if defined(__x86_64__)
// The system call filter holds for this process from now on.
template <std::size_t N> bool installFilter(sock_filter (&filter)[N])
{
    // The array is taken by reference so that N is its number of instructions, which the kernel
    // needs along with the pointer.
    const sock_fprog program{static_cast<unsigned short>(N), filter};
    // An unprivileged process may install a filter only after giving up the chance of new
    // privileges, so this order is required. Neither step can be undone, hence the child process.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
#endif

// Every call of the stat family fails with EIO in this process from now on, as on a failing disk.
bool failEveryStat()
{
#if defined(__x86_64__)
    // The call number is compared with five calls in turn, since the C library may use one or
    // another for the same function. The jump counts 5, 4, 3, 2, 1 all land on the last
    // instruction, which returns EIO; other numbers fall through to ALLOW. A further call in the
    // list shifts every count above it.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fstat, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_newfstatat, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_stat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_lstat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
    };
    return installFilter(filter);
#else
    // The numbers are those of one machine type. Elsewhere false makes the child's preparation
    // fail, and the test skips.
    return false;
#endif
}

// Opening a file without a name fails with EOPNOTSUPP in this process from now on, as on file
// systems that have none (FAT, older network file systems).
bool refuseUnnamedFiles()
{
#if defined(__x86_64__)
    // open has its flags in argument 1, openat in argument 2, so each loads its own and both meet
    // at the AND. O_TMPFILE consists of several bits, one of them O_DIRECTORY, so the masked value
    // must equal the whole constant; testing for non-zero would also refuse ordinary opens of
    // folders.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, O_TMPFILE),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, O_TMPFILE, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
    };
    return installFilter(filter);
#else
    // As in failEveryStat, false leads to a skipped test.
    return false;
#endif
}

// The saver program writing a page of size times the byte, in a process of its own; as the user
// nobody through setpriv when unprivileged.
pid_t startSaver(const std::string& path, char byte, std::size_t size, bool unprivileged = false)
{
    // The argument list holds bare pointers, so these strings must live until the process has been
    // started.
    const std::string byteText(1, byte), sizeText = std::to_string(size);
    std::vector<const char*> arguments;
    if (unprivileged)
        arguments = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const char* argument : {SAVER, path.c_str(), byteText.c_str(), sizeText.c_str()})
        arguments.push_back(argument);
    // The list must end with a null pointer, which is how the new program finds the end of its
    // arguments.
    arguments.push_back(nullptr);
    pid_t child = 0;
    // Searches PATH, as "setpriv" has no folder. The child gets the current environment, so
    // variables such as LD_PRELOAD and XDG_STATE_HOME that a test has set reach it. The result is
    // an error number, not -1.
    if (::posix_spawnp(&child, arguments[0], nullptr, nullptr,
                       const_cast<char* const*>(arguments.data()), environ) != 0)
        qFatal("the saver could not be started");
    // The process is not waited for here: each caller has to reap it with waitpid.
    return child;
}

// The byte a file consists of, read in pieces: it may be large. 0 when it holds more than one.
char soleByte(const std::string& path, std::size_t& size)
{
    // size counts the bytes up to the end of the file, but stops early when a second byte value
    // turns up, so it is meaningful only together with a non-zero result. A missing or empty file
    // gives 0 and a size of 0.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    char sole = 0;
    size = 0;
    // The last piece is usually shorter than the buffer, and read reports failure for it although
    // bytes arrived. gcount catches that piece; the next round gets none and ends the loop.
    while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0) {
        const auto end = piece.begin() + in.gcount();
        // The first byte of the first piece is the reference for the whole file, also across piece
        // borders.
        if (size == 0)
            sole = piece[0];
        if (std::find_if(piece.begin(), end, [sole](char c) { return c != sole; }) != end)
            return 0;
        size += std::size_t(in.gcount());
    }
    return sole;
}

} // namespace

class TestSafeReplace : public FileTest {
    Q_OBJECT

private slots:
    // Qt Test runs init before each row and cleanup after it. Scope guards inside a test fire when
    // its function returns, so mounts are gone and modes restored before cleanup deals with the
    // folders.
    void init() { makeFolders(); }
    void cleanup() { dropFolders(); }

    void saveFailures_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("absolute"); // the name is not below the fixture
        QTest::addColumn<Failure>("failure");
        const auto create = Failure::Create;
        QTest::newRow("missing folder") << QByteArray("missing/page.html") << false << create;
        // The path goes into the error message, so its percent signs must come out unchanged and
        // not be taken for format directives.
        QTest::newRow("format characters")
            << QByteArray("missing/100%s %d %n%%.html") << false << create;
        QTest::newRow("folder") << QByteArray("folder") << false << create;
        QTest::newRow("folder with a slash") << QByteArray("folder/") << false << create;
        QTest::newRow("below a file") << QByteArray("page.html/x") << false << create;
        // File names are limited to 255 bytes on the usual Linux file systems, so 300 is refused
        // by the system itself.
        QTest::newRow("name too long") << QByteArray(300, 'x') << false << create;
        QTest::newRow("link into a missing folder") << QByteArray("broken") << false << create;
        // Opening a FIFO for writing blocks until someone reads it. The save must report an error
        // instead of waiting.
        QTest::newRow("FIFO without a reader") << QByteArray("fifo") << false << create;
        QTest::newRow("empty name") << QByteArray() << true << create;
        // Writing to this device fails for lack of space, but the expected failure is Create: the
        // save has to turn it down before it writes.
        QTest::newRow("full device") << QByteArray("/dev/full") << true << create;
    }

    void saveFailures()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, absolute);
        QFETCH(Failure, failure);
        // Builds one of every obstacle the table names, so a row needs no setup of its own.
        QVERIFY(QDir().mkdir(dir_->filePath("folder")));
        QCOMPARE(::mkfifo(at("fifo").c_str(), 0666), 0);
        QCOMPARE(::symlink("missing/page.html", at("broken").c_str()), 0);
        writeFile(at("page.html"), "old");
        // Taken after the setup, so the comparison at the end finds a temporary file left behind
        // as well as an entry that disappeared.
        const QStringList before = entries(root_);
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("new");
        // The empty name must stay empty. With the fixture's path in front it would name the
        // folder and test something else.
        const std::string path = absolute ? bytes(name) : at(bytes(name));

        QCOMPARE(messageOf([&] { SaveDocument(document, path); }), messageFor(failure, path));
        // "page.html" also serves as the folder in the row "page.html/x", so it is worth checking
        // that the attempt did not touch it.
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
        // Without read or write permission the file is still replaceable by a rename, as the
        // folder is writable. The save must respect the file's own mode and refuse.
        QTest::newRow("save: no right at all") << true << 0777 << 0 << create;
        QTest::newRow("save: new file, folder not writable") << true << 0555 << -1 << create;
        // No file can be made beside the page here, so success means that the page itself was
        // written.
        QTest::newRow("save: writable file, folder not writable")
            << true << 0555 << 0666 << Failure::None;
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
        // The unprivileged child has to get through the fixture's folder to reach "shared".
        // Without this the rows would fail for the wrong reason.
        QCOMPARE(::chmod(root_.c_str(), 0777), 0);
        QCOMPARE(::mkdir(folder.c_str(), 0777), 0);
        if (fileMode >= 0) {
            writeFile(path, "old");
            QCOMPARE(::chmod(path.c_str(), mode_t(fileMode)), 0);
        }
        // Narrowed after the page is in place, as a test run without root could not create it in a
        // folder of mode 0555.
        QCOMPARE(::chmod(folder.c_str(), mode_t(folderMode)), 0);
        // Without the write right on the folder, an ordinary user could not delete its contents
        // during cleanup.
        const auto restore = qScopeGuard([&] { ::chmod(folder.c_str(), 0777); });
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText("new");

        // Runs in the child, so a load or save there leaves the parent's document as it was.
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
        // The single success rows are saves; a load leaves the file's text alone whatever its
        // outcome.
        const bool written = save && failure == Failure::None;
        QCOMPARE(exists(path), written || fileMode >= 0);
        // Checked after successful saves too: replacing the page must not alter its mode.
        if (fileMode >= 0)
            QCOMPARE(modeOf(path) & 07777, mode_t(fileMode));
        if (exists(path)) {
            QCOMPARE(::chmod(path.c_str(), 0600), 0); // for a test run without root
            QCOMPARE(readFile(path), std::string(written ? "new" : "old"));
        }
        // A temporary file left in the folder would show up here, also after a refused save.
        QCOMPARE(entries(folder), exists(path) ? QStringList{"page.html"} : QStringList{});
    }

    // In a sticky folder that others may write to, as /tmp, anyone may put a file at the name the
    // user saves to and read what the save writes into it. Such a file is taken only when it is
    // the user's or the folder owner's (the kernel's fs.protected_regular=2, whatever it is set
    // to), by root too. The file "page.html", writable by all, is put there by the user 65534
    // unless another owner is given; then the folder gets its mode.
    void filesOfOthersInSharedFolders_data()
    {
        QTest::addColumn<bool>("savedByRoot"); // else by the user 65534
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<uint>("fileOwner");
        QTest::addColumn<bool>("written");
        // Two fixed ids besides 65534. The third user owns neither the folder nor the saving
        // process.
        constexpr uint root = 0, daemon = 1;
        QTest::newRow("root, another user's file, sticky folder for all")
            << true << 01777 << root << Nobody << false;
        // Writable by the group is enough: others than the owner can still put files there, so the
        // mode 01770 is treated like 01777.
        QTest::newRow("root, another user's file, sticky folder for the group")
            << true << 01770 << root << Nobody << false;
        // Here nobody except the owner can add files, so a foreign file is no sign of a trap and
        // is written.
        QTest::newRow("root, another user's file, sticky folder of root alone")
            << true << 01755 << root << Nobody << true;
        // Without the sticky bit the rule does not apply, and root writes the other user's file.
        QTest::newRow("root, another user's file, folder for all, not sticky")
            << true << 0777 << root << Nobody << true;
        QTest::newRow("root, the folder owner's file, sticky folder for all")
            << true << 01777 << Nobody << Nobody << true;
        QTest::newRow("user, a third user's file, sticky folder for all")
            << false << 01777 << root << daemon << false;
        QTest::newRow("user, the folder owner's file, sticky folder for all")
            << false << 01777 << root << root << true;
        QTest::newRow("user, own file, sticky folder for all")
            << false << 01777 << root << Nobody << true;
    }

    void filesOfOthersInSharedFolders()
    {
        QFETCH(bool, savedByRoot);
        QFETCH(int, folderMode);
        QFETCH(uint, folderOwner);
        QFETCH(uint, fileOwner);
        QFETCH(bool, written);
        if (::geteuid() != 0)
            QSKIP("needs root to act as other users: files of others not tested");
        const std::string shared = at("shared"), path = shared + "/page.html";
        // The planting process runs as another user and has to pass through this folder.
        QCOMPARE(::chmod(root_.c_str(), 0755), 0);
        QCOMPARE(::mkdir(shared.c_str(), 0777), 0);
        QCOMPARE(::chmod(shared.c_str(), 01777), 0);
        // The file is made by a real process of the other user, so its owner is right from the
        // start. The path is passed as $0 instead of being put into the command, so the shell does
        // not interpret it.
        QProcess planter;
        planter.start("setpriv",
                      {"--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c",
                       "umask 0 && printf old > \"$0\"", QFile::decodeName(path.c_str())});
        QVERIFY(planter.waitForFinished());
        QCOMPARE(planter.exitCode(), 0);
        // Confirms that the file is writable by everyone. A refusal further down then cannot be
        // due to its mode.
        QCOMPARE(modeOf(path) & 07777, mode_t(0666));
        if (fileOwner != Nobody)
            QCOMPARE(::chown(path.c_str(), fileOwner, fileOwner), 0);
        QCOMPARE(::chown(shared.c_str(), folderOwner, folderOwner), 0);
        // The row's mode comes last, because planting the file needed a folder open to the other
        // user.
        QCOMPARE(::chmod(shared.c_str(), mode_t(folderMode)), 0);
        struct stat before {};
        QCOMPARE(::stat(path.c_str(), &before), 0);

        // Root's rows stay root in the child, where modes would stop nothing; the refusal has to
        // be the save's own decision.
        const ChildOutcome outcome = runInChild([&] { return savedByRoot || dropPrivileges(); },
                                                [&] { ReplaceFileContents(path, "new"); });

        QVERIFY(outcome.prepared);
        QCOMPARE(outcome.message, written ? std::string() : messageFor(Failure::Create, path));
        QCOMPARE(readFile(path), std::string(written ? "new" : "old"));
        struct stat after {};
        QCOMPARE(::stat(path.c_str(), &after), 0);
        // Owner and mode must match in both outcomes: a refused save changes nothing, and a
        // successful one keeps them.
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(entries(shared), QStringList{"page.html"});
        // The recovery folder must hold no copy of the old text once the save is over.
        QCOMPARE(entries(keptFolder()), QStringList());
    }

    void fullDiskKeepsTheOldFile()
    {
        const std::string disk = at("disk");
        QCOMPARE(::mkdir(disk.c_str(), 0777), 0);
        // The old page of 10000 bytes fits into 64 KiB, the new one of 200000 does not, so the
        // failure comes during writing and not on opening.
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("cannot mount a small tmpfs here (needs root and mount rights): full disk not "
                  "tested");
        // MNT_DETACH removes the mount from the tree even if something still has a file open on
        // it.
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
        // The partly written new text must be gone too, or the small disk would stay full.
        QCOMPARE(entries(disk), QStringList{"page.html"});
    }

    void fileSizeLimitKeepsTheOldFile()
    {
        const std::string path = at("page.html");
        writeFile(path, "old");
        MemoryEditor editor;
        DocumentBuffer document(editor);
        document.SetText(std::string(100000, 'n'));
        // The signal is ignored so that a write beyond 4096 bytes fails with an error instead of
        // ending the process. The hard limit is lowered as well and an ordinary user cannot raise
        // it again, so this runs in the child.
        const auto limitFileSize = [] {
            const rlimit limit{4096, 4096};
            return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        };

        const ChildOutcome outcome =
            runInChild(limitFileSize, [&] { SaveDocument(document, path); });

        QVERIFY(outcome.prepared);
        QCOMPARE(outcome.message, messageFor(Failure::Write, path));
        QCOMPARE(readFile(path), std::string("old"));
        // The limit is hit partway through the 100000 bytes, and nothing of that attempt may stay
        // beside the page.
        QCOMPARE(entries(root_), QStringList{"page.html"});
    }

    // The fixture: "real.html", and in "sub" the file "real.html" and the link "hop.html" to it.
    void linksStayLinks_data()
    {
        // The link's text is linkTarget, with the fixture's path in front in the absolute row. The
        // file to be written is named separately, as a chain of links ends somewhere else.
        QTest::addColumn<QByteArray>("linkTarget");
        QTest::addColumn<bool>("absolute");   // the link holds the fixture's path before linkTarget
        QTest::addColumn<QByteArray>("real"); // the file that gets the text
        QTest::newRow("relative") << QByteArray("real.html") << false << QByteArray("real.html");
        QTest::newRow("absolute") << QByteArray("real.html") << true << QByteArray("real.html");
        QTest::newRow("into a sub folder")
            << QByteArray("sub/real.html") << false << QByteArray("sub/real.html");
        QTest::newRow("to a link in a sub folder")
            << QByteArray("sub/hop.html") << false << QByteArray("sub/real.html");
        // Saving through a link to a file that does not exist creates the file where the link
        // points.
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
        // This link's target has no folder, so it means the "real.html" beside it in "sub".
        // Resolving it from the first link's folder would hit the wrong file of the same name.
        QCOMPARE(::symlink("real.html", at("sub/hop.html").c_str()), 0);
        const std::string target = (absolute ? root_ : std::string()) + bytes(linkTarget);
        QCOMPARE(::symlink(target.c_str(), at("link.html").c_str()), 0);
        const QStringList before = entries(root_);
        // The expected list is built before the save: what is there now, plus the target if the
        // save has to create it.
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
        // The link must hold exactly the text it was made with; a link rewritten to the resolved
        // path would fail here.
        QCOMPARE(std::filesystem::read_symlink(at("link.html")).string(), target);
        QCOMPARE(readFile(at(bytes(real))), std::string("new"));
        // The comparison with a QByteArray goes by content. Both files begin with "old", so text
        // written to the wrong one of the two shows up.
        for (const char* other : {"real.html", "sub/real.html"})
            if (other != real)
                QCOMPARE(readFile(at(other)), std::string("old"));
        QCOMPARE(entries(root_), before);
        QCOMPARE(entries(at("sub")), subAfter);
    }

    // In a folder where anyone may make files, as /tmp, another user may put a link at the name
    // the user saves to, leading to any file of the user's. The kernel follows such a link only
    // for its owner or the folder's owner (fs.protected_symlinks), and so does a save.
    void linksOfOthersInSharedFolders_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("linkOwnerHasTheFolder");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("followed");
        QTest::newRow("sticky folder for all") << 01777 << false << true << false;
        // A link that leads nowhere is just as dangerous: following it would create a file at a
        // place the other user chose.
        QTest::newRow("sticky folder for all, missing target") << 01777 << false << false << false;
        QTest::newRow("sticky folder of the link's owner") << 01777 << true << true << true;
        QTest::newRow("folder for all, not sticky") << 0777 << false << true << true;
    }

    // Saved by root, whom modes do not stop, through a link of the user 65534.
    void linksOfOthersInSharedFolders()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, linkOwnerHasTheFolder);
        QFETCH(bool, targetExists);
        QFETCH(bool, followed);
        const std::string shared = at("shared"), path = shared + "/page.html";
        // The target lies outside the shared folder, as a file of the saving user's would.
        const std::string thesis = at("thesis.html");
        if (targetExists)
            writeFile(thesis, "old");
        QCOMPARE(::mkdir(shared.c_str(), 0777), 0);
        QCOMPARE(::chmod(shared.c_str(), mode_t(folderMode)), 0);
        QCOMPARE(::symlink(thesis.c_str(), path.c_str()), 0);
        // In the row where the link's owner has the folder too, both get the same id, which is the
        // case in which the kernel follows the link.
        const uid_t folderOwner = linkOwnerHasTheFolder ? Nobody : ::geteuid();
        // lchown changes the link itself; chown would go on to the target. An ordinary user fails
        // at the first condition and the test skips.
        if (::geteuid() != 0 || ::lchown(path.c_str(), Nobody, Nobody) != 0 ||
            ::chown(shared.c_str(), folderOwner, folderOwner) != 0)
            QSKIP("only root can give a link to another user: links of others not tested");
        const std::string text = "new";

        QCOMPARE(messageOf([&] { ReplaceFileContents(path, text); }),
                 followed ? std::string() : messageFor(Failure::Create, path));

        QVERIFY(std::filesystem::is_symlink(path));
        // In the row without a target the file must not appear, which would happen if the link
        // were followed at creation.
        QCOMPARE(exists(thesis), targetExists || followed);
        if (exists(thesis))
            QCOMPARE(readFile(thesis), std::string(followed ? "new" : "old"));
        QCOMPARE(entries(shared), QStringList{"page.html"});
    }

    // The same link put at a new name right after the save found none there. "thesis.html" has a
    // second hard link, so that a save that opened it would write it in place, as it does where a
    // sticky folder refuses the rename over another user's link.
    void aLinkPutAtTheNameDuringTheSaveIsNotFollowed()
    {
        const std::string path = at("page.html"), thesis = at("thesis.html");
        writeFile(thesis, "old");
        QCOMPARE(::link(thesis.c_str(), at("twin.html").c_str()), 0);
        // The preloaded library reads from these variables where to put the link and where it
        // shall lead.
        QCOMPARE(::setenv("PAGORO_PLANT_AT", path.c_str(), 1), 0);
        QCOMPARE(::setenv("PAGORO_PLANT_TARGET", thesis.c_str(), 1), 0);
        // The dynamic loader looks at LD_PRELOAD when a program starts, so the running test is not
        // affected. It is removed right after the start, before another process could inherit it.
        QCOMPARE(::setenv("LD_PRELOAD", LINK_AFTER_LOOK_UP, 1), 0);
        const pid_t saver = startSaver(path, 'n', 3);
        QCOMPARE(::unsetenv("LD_PRELOAD"), 0);
        int status = 0;
        QCOMPARE(::waitpid(saver, &status, 0), saver);

        // The link at the name shows that it was really planted. Without this check the test could
        // pass with no interference at all.
        QVERIFY(std::filesystem::is_symlink(path));
        QVERIFY(WIFEXITED(status));
        // The saver must end by itself with its error status 1, rather than succeed or crash.
        QCOMPARE(WEXITSTATUS(status), 1);
        QCOMPARE(readFile(thesis), std::string("old"));
        QCOMPARE(entries(root_), QStringList({"page.html", "thesis.html", "twin.html"}));
    }

    void savingKeepsTheMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0640") << 0640;
        QTest::newRow("0604") << 0604;
        QTest::newRow("0755") << 0755;
        // The set-group-ID bit is easily lost: the kernel clears it on a write or a change of
        // owner in many cases, so the save has to bring it back.
        QTest::newRow("02750") << 02750;
    }

    // Saved by the file's unprivileged owner: writes by root keep the set-group-ID bit anyway.
    void savingKeepsTheMode()
    {
        QFETCH(int, mode);
        const std::string path = at("page.html");
        writeFile(path, "old");
        // Run as root, the fixture and the page are given to the user who saves. Otherwise the
        // tester is that user already.
        if (::geteuid() == 0) {
            QCOMPARE(::chown(root_.c_str(), Nobody, Nobody), 0);
            QCOMPARE(::chown(path.c_str(), Nobody, Nobody), 0);
        }
        // Comes after chown, because a change of owner clears the set-group-ID bit of an
        // executable file, and the row 02750 would start without it.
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

    // Root saves a page of another user. A new file put in its place would belong to root unless
    // the save gives it away.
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
        // The group is checked as well; it can be lost separately from the user.
        QCOMPARE(status.st_gid, gid_t(Nobody));
    }

    // A new file asks for 0666 and the umask takes bits away: 0666 without 027 is 0640.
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
        // The umask belongs to the whole process, so the guard puts it back even when a check
        // fails.
        const mode_t previous = ::umask(mode_t(umask));
        const auto restore = qScopeGuard([&] { ::umask(previous); });
        MemoryEditor editor;
        DocumentBuffer document(editor);
        SaveDocument(document, at("new.html"));
        QCOMPARE(modeOf(at("new.html")) & 07777, mode_t(mode));
    }

    // As the unprivileged user 65534, in a folder of root's: saved in place.
    void inPlaceFullDiskKeepsTheOldFile()
    {
        const std::string disk = at("disk");
        if (::geteuid() != 0 || !mountSmallDisk(disk, "64k"))
            QSKIP("needs root to mount a small tmpfs: full disk in place not tested");
        const auto unmount = qScopeGuard([&] { ::umount2(disk.c_str(), MNT_DETACH); });
        const std::string path = disk + "/page.html";
        const std::string old(10000, 'o');
        writeFile(path, old);
        // The page is writable by everyone but its folder, at 0755, by root alone. The child can
        // write the page but cannot make a file beside it or rename over it.
        QCOMPARE(::chmod(path.c_str(), 0666), 0);
        QCOMPARE(::chmod(disk.c_str(), 0755), 0);
        QCOMPARE(::chmod(root_.c_str(), 0755), 0);
        const std::string text(200000, 'n');

        const ChildOutcome outcome =
            runInChild(dropPrivileges, [&] { ReplaceFileContents(path, text); });

        QVERIFY(outcome.prepared);
        QCOMPARE(outcome.message, messageFor(Failure::Write, path));
        // The bytes are written into the page's own file here, so there is no untouched original
        // to fall back on. Lack of room must not cost the old text.
        QCOMPARE(readFile(path), old);
        QCOMPARE(entries(disk), QStringList{"page.html"});
    }

    void inPlace_data()
    {
        QTest::addColumn<bool>("unprivileged");
        QTest::addColumn<int>("folderMode");
        // A rename would give the name a new file and leave the second link with the old text, so
        // the page has to be written where it is.
        QTest::newRow("two hard links") << false << 0777;
        QTest::newRow("two hard links, folder not writable") << true << 0555;
        // A replacement could be made in this folder, but it would belong to the saving user.
        // Writing in place keeps the owner.
        QTest::newRow("another user's file in a writable folder") << true << 0777;
    }

    // "page.html" and its hard link "twin.html", root's and writable by all.
    void inPlace()
    {
        QFETCH(bool, unprivileged);
        QFETCH(int, folderMode);
        const std::string folder = at("shared");
        QCOMPARE(::chmod(root_.c_str(), 0755), 0);
        QCOMPARE(::mkdir(folder.c_str(), 0777), 0);
        // The old text is 5000 bytes and the new one 3, so a save that forgot to shorten the file
        // would leave old bytes at the end.
        writeFile(folder + "/page.html", std::string(5000, 'o'));
        QCOMPARE(::link((folder + "/page.html").c_str(), (folder + "/twin.html").c_str()), 0);
        QCOMPARE(::chmod((folder + "/page.html").c_str(), 0666), 0);
        QCOMPARE(::chmod(folder.c_str(), mode_t(folderMode)), 0);
        const auto restore = qScopeGuard([&] { ::chmod(folder.c_str(), 0777); });
        // Kept for comparison: writing in place leaves the inode number and link count as they
        // are, while a replaced file would have another inode.
        struct stat before {};
        QCOMPARE(::stat((folder + "/page.html").c_str(), &before), 0);

        const ChildOutcome outcome =
            runInChild([&] { return !unprivileged || dropPrivileges(); },
                       [&] { ReplaceFileContents(folder + "/page.html", "new"); });

        if (!outcome.prepared)
            QSKIP("cannot run as the unprivileged user 65534 here: not tested");
        QCOMPARE(outcome.message, std::string());
        struct stat after {};
        QCOMPARE(::stat((folder + "/page.html").c_str(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, before.st_nlink);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(readFile(folder + "/page.html"), std::string("new"));
        // Read through the second name, which shows the new text because both names still belong
        // to one file.
        QCOMPARE(readFile(folder + "/twin.html"), std::string("new"));
        QCOMPARE(entries(folder), QStringList({"page.html", "twin.html"}));
        // While a page is written in place, its old bytes need a place elsewhere. After success no
        // copy may remain.
        QCOMPARE(entries(keptFolder()), QStringList());
    }

    // A file mounted over another one, as containers are given single files, cannot be replaced by
    // a rename.
    void aFileMountedOverIsWrittenInPlace()
    {
        const std::string source = at("source.html"), path = at("page.html");
        writeFile(source, "old");
        writeFile(path, "hidden");
        // The bind mount puts "source.html" at the page's name. The kernel refuses a rename onto a
        // mount point, so the ordinary way of replacing fails.
        if (::mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP("cannot mount a file here (needs root): not tested");
        const auto unmount = qScopeGuard([&] { ::umount2(path.c_str(), MNT_DETACH); });

        QCOMPARE(messageOf([&] { ReplaceFileContents(path, "new"); }), std::string());

        // The text arrives in the mounted file. The file hidden below the mount is not the one the
        // user sees at that name.
        QCOMPARE(readFile(source), std::string("new"));
        QCOMPARE(readFile(path), std::string("new"));
        QCOMPARE(entries(root_), QStringList({"page.html", "source.html"}));
        QCOMPARE(entries(keptFolder()), QStringList());
    }

    void inPlaceWithoutRoomForTheOldBytesIsRefused_data()
    {
        QTest::addColumn<bool>("unprivileged");
        QTest::newRow("as root") << false;
        QTest::newRow("as another user") << true;
    }

    // The recovery folder on a full disk, the page with a second hard link.
    void inPlaceWithoutRoomForTheOldBytesIsRefused()
    {
        QFETCH(bool, unprivileged);
        const std::string disk = at("state");
        // The page itself lies on a disk with room; the small one is for the copy of its old
        // bytes.
        if (::geteuid() != 0 || !mountSmallDisk(disk, "64k"))
            QSKIP("needs root to mount a small tmpfs: no room for the old bytes not tested");
        const auto unmount = qScopeGuard([&] { ::umount2(disk.c_str(), MNT_DETACH); });
        QCOMPARE(::chmod(disk.c_str(), 0777), 0);
        QCOMPARE(::chmod(root_.c_str(), 0777), 0);
        // Points the recovery folder at the small disk. The child inherits the variable.
        QCOMPARE(::setenv("XDG_STATE_HOME", disk.c_str(), 1), 0);
        const std::string path = at("page.html");
        // 200000 bytes do not fit into 64 KiB, so the old text cannot be put aside although the
        // new one has 3 bytes.
        const std::string old(200000, 'o');
        writeFile(path, old);
        QCOMPARE(::chmod(path.c_str(), 0666), 0);
        // The second hard link forces the save to write in place, the case in which the old bytes
        // have to be put aside first.
        QCOMPARE(::link(path.c_str(), at("twin.html").c_str()), 0);
        const QStringList before = entries(root_);

        const ChildOutcome outcome =
            runInChild([&] { return !unprivileged || dropPrivileges(); },
                       expectingErrno(ENOSPC, [&] { ReplaceFileContents(path, "new"); }));

        QVERIFY(outcome.prepared);
        QCOMPARE(outcome.message, messageFor(Failure::Write, path));
        QCOMPARE(readFile(path), old);
        QCOMPARE(entries(root_), before);
        // The copy that was cut short must not stay behind, where it could be taken for a kept
        // page.
        QCOMPARE(entries(keptFolder()), QStringList());
    }

    void killedInPlaceSavesLeaveAWholePage_data()
    {
        QTest::addColumn<bool>("unprivileged"); // the saver runs as the user nobody, who owns all
        // Foreign rights need root to set up, so the second row skips for an ordinary user.
        QTest::addColumn<int>("kills");
        QTest::newRow("as root") << false << 12;
        QTest::newRow("as another user") << true << 6;
    }

    // The saver is killed at seeded random moments while it writes a 100 MB page that has a second
    // hard link, in place. Each time the page is wholly the old text or wholly the new one, or the
    // old text is kept whole in the recovery folder; nothing else is left beside the page.
    void killedInPlaceSavesLeaveAWholePage()
    {
        QFETCH(bool, unprivileged);
        QFETCH(int, kills);
        if (unprivileged && ::geteuid() != 0)
            QSKIP("needs root to act as another user: not tested");
        constexpr std::size_t size = 100'000'000;
        // Where root may, in memory: the disk's write-back would make each save slower, not other.
        std::string folder = root_;
        // Two texts of 100 MB can exist at once, the page and the copy of its old bytes, and 450
        // MB leaves room for both. If the mount fails, the fixture's own disk is used.
        if (::geteuid() == 0 && mountSmallDisk(at("disk"), "450m"))
            folder = at("disk/");
        // Harmless when nothing was mounted: the call then fails and its result is not looked at.
        const auto unmount = qScopeGuard([&] { ::umount2(at("disk").c_str(), MNT_DETACH); });
        const std::string path = folder + "page.html", state = folder + "state";
        QCOMPARE(::mkdir(state.c_str(), 0700), 0);
        QCOMPARE(::setenv("XDG_STATE_HOME", state.c_str(), 1), 0);
        const std::string kept = keptFolder();
        writeFile(path, std::string(size, 'a'));
        // Without the second link the save would replace the file by a rename, and the writing in
        // place would not be tested.
        QCOMPARE(::link(path.c_str(), (folder + "twin.html").c_str()), 0);
        if (unprivileged) {
            QCOMPARE(::chmod(root_.c_str(), 0755), 0);
            // The saving user gets the folder, the state folder and the page. The hard link alone
            // then decides that the page is written in place.
            for (const std::string& owned : {folder, state, path})
                QCOMPARE(::chown(owned.c_str(), Nobody, Nobody), 0);
        }
        const QStringList beside = entries(folder);
        int status = 0;
        // One whole save tells how long the kills may wait.
        const auto start = std::chrono::steady_clock::now();
        pid_t saver = startSaver(path, 'b', size, unprivileged);
        QCOMPARE(::waitpid(saver, &status, 0), saver);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The measured time is the upper end of the random delays, so the kills are spread over
        // the whole save, however fast the machine is.
        const auto whole = std::chrono::steady_clock::now() - start;
        // The fixed seed repeats the same random sequence. The moments still vary between runs,
        // because the range depends on the time just measured.
        std::mt19937 random(23);
        std::uniform_int_distribution<long> moment(
            0, long(std::chrono::duration_cast<std::chrono::microseconds>(whole).count()));
        int old = 0, renewed = 0, keptOld = 0;
        for (int kill = 0; kill < kills; ++kill) {
            std::size_t found = 0;
            // Read from the file instead of assumed, as the last kill may have come before or
            // after the page changed.
            const char before = soleByte(path, found);
            // The new text always uses the other byte, so old and new can be told apart by one
            // byte and a mixture is found by soleByte.
            const char after = before == 'a' ? 'b' : 'a';
            saver = startSaver(path, after, size, unprivileged);
            const long delay = moment(random);
            // Splits microseconds into seconds and nanoseconds: 1250000 becomes 1 s and 250000000
            // ns.
            const timespec wait{delay / 1000000, delay % 1000000 * 1000};
            ::nanosleep(&wait, nullptr);
            ::kill(saver, SIGKILL);
            // A saver that ended before the kill remains a zombie until this call, so its process
            // id cannot have gone to another process when the signal is sent.
            QCOMPARE(::waitpid(saver, &status, 0), saver);

            const char now = soleByte(path, found);
            // The right size alone is not enough, because a page written in place can have its
            // full length while it still holds both bytes.
            const bool wholePage = found == size && (now == before || now == after);
            bool oldBytesKept = false;
            for (const QString& name : entries(kept)) {
                const std::string file = kept + "/" + QFile::encodeName(name).toStdString();
                std::size_t keptSize = 0;
                const char keptByte = soleByte(file, keptSize);
                // An empty file is allowed: the kill may come between creating the copy and giving
                // it its contents. Anything else must be the complete old page, since a part of it
                // would mislead the user.
                QVERIFY2(keptSize == 0 || (keptSize == size && keptByte == before),
                         qPrintable(QStringLiteral("kill %1 after %2 us left a kept file that is "
                                                   "not the old page")
                                        .arg(kill)
                                        .arg(delay)));
                // One complete copy is enough, so an empty file found later does not undo the
                // result.
                oldBytesKept = oldBytesKept || keptSize == size;
                // Cleared for the next round, which would otherwise take this copy for one of its
                // own.
                QCOMPARE(::unlink(file.c_str()), 0);
            }
            // The promise under test: the page may be damaged only while the old text can still be
            // had from the recovery folder.
            QVERIFY2(wholePage || oldBytesKept,
                     qPrintable(QStringLiteral("kill %1 after %2 us left a cut or mixed page and "
                                               "no copy of the old one")
                                    .arg(kill)
                                    .arg(delay)));
            QCOMPARE(entries(folder), beside);
            if (!wholePage) { // the user takes the old page back from the recovery folder
                // Makes the page whole again, so the next round starts from a single known byte.
                // The file is written where it is, so the hard link stays.
                writeFile(path, std::string(size, before));
                ++keptOld;
            } else {
                // The conditional picks one of the two counters itself, and that one is increased.
                ++(now == before ? old : renewed);
            }
        }
        // The counts are for the reader of the log. How many kills hit the critical part depends
        // on timing and is not checked.
        qInfo("%d kills: %d left the old page, %d the new one, %d the old one kept aside", kills,
              old, renewed, keptOld);
    }

    void staleTemporariesOfTheUserGo_data()
    {
        QTest::addColumn<bool>("unprivileged");
        QTest::newRow("saved by root") << false;
        QTest::newRow("saved by another user") << true;
    }

    // In a folder that anyone may write, so that only the save's own rules keep other users' files.
    void staleTemporariesOfTheUserGo()
    {
        QFETCH(bool, unprivileged);
        if (::geteuid() != 0)
            QSKIP("needs root to give files to another user: not tested");
        // The two ids change roles between the rows, so root and an ordinary user are both tried
        // as the one whose files go.
        const uid_t saver = unprivileged ? Nobody : 0;
        const uid_t other = unprivileged ? 0 : Nobody;
        const std::string folder = at("shared/");
        QCOMPARE(::chmod(root_.c_str(), 0755), 0);
        QCOMPARE(::mkdir(folder.c_str(), 0777), 0);
        // Without a sticky bit the system would let the child delete other users' files here, so
        // leaving them is up to the save.
        QCOMPARE(::chmod(folder.c_str(), 0777), 0);
        enum Kind { File, Link, Folder, Fifo };
        // goes is true for a file that is regular, the saver's own, stale and correctly named, all
        // at once. Each of the other entries breaks one of these conditions.
        struct Planted {
            const char* name;
            Kind kind;
            bool own;
            bool stale;
            bool goes;
        };
        // Only names that a save makes: 16 lower-case hex digits.
        const Planted planted[] = {
            {".pagoro-0123456789abcdef.tmp", File, true, true, true},
            {".pagoro-fedcba9876543210.tmp", File, false, true, false},
            {".pagoro-0a1b2c3d4e5f6a7b.tmp", File, true, false, false},
            {".pagoro-1a2b3c4d.tmp", File, true, true, false},
            {".pagoro-0123456789abcdef0.tmp", File, true, true, false},
            {".pagoro-0123456789ABCDEF.tmp", File, true, true, false},
            {".pagoro-dead0123456789ab.tmp", Link, true, true, false},
            {".pagoro-beef0123456789ab.tmp", Folder, true, true, false},
            {".pagoro-cafe0123456789ab.tmp", Fifo, true, true, false},
            {".pagoro-0123456789abcdef.tmp.html", File, true, true, false},
            {"pagoro-0123456789abcdef.tmp", File, true, true, false},
            {".pagoro-0123456789abcdeg.tmp", File, true, true, false},
        };
        writeFile(folder + "page.html", "old");
        QCOMPARE(::chown((folder + "page.html").c_str(), saver, saver), 0);
        QStringList staying{"page.html"};
        for (const Planted& p : planted) {
            const std::string path = folder + p.name;
            switch (p.kind) {
            case File: writeFile(path, "left by a killed save"); break;
            // The link points at the page, so a clean-up that followed it would find a regular
            // file and might touch the page.
            case Link: QCOMPARE(::symlink("page.html", path.c_str()), 0); break;
            case Folder: QCOMPARE(::mkdir(path.c_str(), 0755), 0); break;
            case Fifo: QCOMPARE(::mkfifo(path.c_str(), 0644), 0); break;
            }
            const uid_t owner = p.own ? saver : other;
            // lchown gives the link itself away; chown would change the owner of the page behind
            // it.
            QCOMPARE(::lchown(path.c_str(), owner, owner), 0);
            // Done after the contents are written, because writing sets the modification time to
            // now.
            if (p.stale)
                QVERIFY(setTimeBack(path));
            if (!p.goes)
                staying << p.name;
        }
        // The names were collected in table order, while the folder listing they are compared with
        // is sorted.
        staying.sort();

        const ChildOutcome outcome =
            runInChild([&] { return !unprivileged || dropPrivileges(); },
                       [&] { ReplaceFileContents(folder + "page.html", "new"); });

        QVERIFY(outcome.prepared);
        QCOMPARE(outcome.message, std::string());
        QCOMPARE(readFile(folder + "page.html"), std::string("new"));
        // Covers both directions: the one stale file has gone, and no entry that must stay was
        // taken.
        QCOMPARE(entries(folder), staying);
        QCOMPARE(readFile(folder + "page.html"), std::string("new"));
    }

    // Every stat call fails, as on a failing disk: nothing is written, and the mode stays.
    void aFailedStatStopsTheSave()
    {
        const std::string path = at("page.html");
        writeFile(path, "old");
        QCOMPARE(::chmod(path.c_str(), 0640), 0);

        // The filter starts in the child just before the save, so the parent can still use stat
        // for its checks afterwards.
        const ChildOutcome outcome = runInChild(
            failEveryStat, expectingErrno(EIO, [&] { ReplaceFileContents(path, "new"); }));

        if (!outcome.prepared)
            QSKIP("no seccomp filter for this machine here: a failed stat not tested");
        // Without the page's details the save cannot know which mode or owner to keep, so it has
        // to give up before writing.
        QCOMPARE(outcome.message, messageFor(Failure::Create, path));
        QCOMPARE(readFile(path), std::string("old"));
        QCOMPARE(modeOf(path) & 07777, mode_t(0640));
        QCOMPARE(entries(root_), QStringList{"page.html"});
    }

    // Where the file system has no unnamed files, the new text goes into a named file beside the
    // page first; it takes the page's place, and no name is left behind.
    void aFileSystemWithoutUnnamedFilesGetsANamedOne()
    {
        const std::string path = at("page.html");
        writeFile(path, "old");
        QCOMPARE(::chmod(path.c_str(), 0640), 0);

        const ChildOutcome outcome = runInChild(refuseUnnamedFiles, [&] {
            // Makes sure that the filter works. If unnamed files were still available the save
            // would succeed in its usual way, and the test would prove nothing.
            if (::open(root_.c_str(), O_TMPFILE | O_WRONLY, 0600) >= 0 || errno != EOPNOTSUPP)
                throw AppError("unnamed files are still possible");
            ReplaceFileContents(path, std::string(100000, 'n'));
        });

        if (!outcome.prepared)
            QSKIP("no seccomp filter for this machine here: the named file not tested");
        QCOMPARE(QString::fromStdString(outcome.message), QString());
        std::size_t size = 0;
        QCOMPARE(soleByte(path, size), 'n');
        // The size is checked apart from the byte, as a text cut short would still consist of 'n'
        // alone.
        QCOMPARE(size, std::size_t(100000));
        // The named file is a new one, so the page's mode 0640 has to be carried over to it.
        QCOMPARE(modeOf(path) & 07777, mode_t(0640));
        QCOMPARE(entries(root_), QStringList{"page.html"});
    }

    void theLongestPathIsSaved_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("new file") << QByteArray("new");
        QTest::newRow("file replaced whole") << QByteArray("file");
        QTest::newRow("file with a second hard link, written in place") << QByteArray("twin");
        QTest::newRow("link to a file beside it") << QByteArray("link");
    }

    // "page.html" at the end of a path of PATH_MAX - 1 bytes, the longest the system takes: no
    // name the save makes for itself may be longer.
    void theLongestPathIsSaved()
    {
        QFETCH(QByteArray, kind);
        const std::string name = "page.html";
        std::string folder = root_;
        // rest is what the folder names still have to fill; each level takes its length and a
        // slash. From 203 bytes, a level of 200 leaves 2, enough for one letter and the slash.
        // With 202 or fewer the last level takes everything, so a rest of 1, which would need an
        // empty name, does not arise.
        for (std::size_t rest = PATH_MAX - 1 - root_.size() - name.size(); rest > 0;) {
            const std::size_t length = rest > 202 ? 200 : rest - 1;
            folder += std::string(length, 'd') + "/";
            rest -= length + 1;
            QCOMPARE(::mkdir(folder.c_str(), 0755), 0);
        }
        const std::string path = folder + name;
        // PATH_MAX counts the terminating zero, so one byte less is the longest usable path.
        QCOMPARE(path.size(), std::size_t(PATH_MAX - 1));
        std::string written = path;
        QStringList after{"page.html"};
        if (kind != "new")
            writeFile(path, "old");
        if (kind == "twin") {
            // "twin" is shorter than "page.html", so the second name fits within the limit as
            // well.
            QCOMPARE(::link(path.c_str(), (folder + "twin").c_str()), 0);
            after << "twin";
        }
        if (kind == "link") {
            // The link's target has to be the file that gets the text, while the path given to the
            // save stays at full length.
            written = folder + "real";
            writeFile(written, "old");
            QCOMPARE(::unlink(path.c_str()), 0);
            QCOMPARE(::symlink("real", path.c_str()), 0);
            after = QStringList{"page.html", "real"};
        }

        QCOMPARE(messageOf([&] { ReplaceFileContents(path, "new"); }), std::string());

        QCOMPARE(readFile(written), std::string("new"));
        if (kind == "twin")
            QCOMPARE(readFile(folder + "twin"), std::string("new"));
        // A temporary file with a longer name than "page.html" could not be reached by its full
        // path, so this also checks that the save cleaned up after itself.
        QCOMPARE(entries(folder), after);
        QCOMPARE(entries(keptFolder()), QStringList());
    }

    // A signal interrupts the reservation of room in place once, as it can on FUSE and network file
    // systems (tmpfs and ext4 no longer stop for one that is not fatal): the save takes it again.
    void anInterruptedReservationIsTakenAgain()
    {
        const std::string path = at("page.html");
        writeFile(path, std::string(1000, 'o'));
        // The second link leads to a save in place, the one that reserves room in the page's own
        // file.
        QCOMPARE(::link(path.c_str(), at("twin.html").c_str()), 0);
        // The mark lies in the state folder, not beside the page. It is how the preloaded library,
        // running in another process, tells that it interrupted the call.
        const std::string mark =
            QFile::encodeName(stateDir_->filePath("interrupted")).toStdString();
        QCOMPARE(::setenv("PAGORO_INTERRUPTED_MARK", mark.c_str(), 1), 0);
        // Set for the start of the saver alone and removed at once, as the variable would affect
        // later processes too.
        QCOMPARE(::setenv("LD_PRELOAD", INTERRUPTED_FALLOCATE, 1), 0);
        const pid_t saver = startSaver(path, 'n', 100000);
        QCOMPARE(::unsetenv("LD_PRELOAD"), 0);
        int status = 0;
        QCOMPARE(::waitpid(saver, &status, 0), saver);

        // Without the mark no interruption took place, and a successful save would say nothing
        // about one.
        QVERIFY(exists(mark));
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        std::size_t size = 0;
        QCOMPARE(soleByte(path, size), 'n');
        // The page grew from 1000 to 100000 bytes, so the repeated reservation must have covered
        // the new length.
        QCOMPARE(size, std::size_t(100000));
    }

    void guardsAreKept_data()
    {
        QTest::addColumn<bool>("tmpfs"); // else the fixture's file system
        QTest::newRow("fixture") << false;
        QTest::newRow("tmpfs") << true;
    }

    // An ACL that shuts the user nobody out and has a mask, and an attribute of each namespace.
    void guardsAreKept()
    {
        QFETCH(bool, tmpfs);
        if (::geteuid() != 0)
            QSKIP("needs root for trusted attributes and another user: not tested");
        std::string folder = root_;
        // The tmpfs row needs the mount and skips without it, whereas the other row uses the
        // fixture's folder.
        if (tmpfs && !mountSmallDisk(at("disk"), "1m"))
            QSKIP("cannot mount a tmpfs here: not tested");
        const auto unmount = qScopeGuard([&] { ::umount2(at("disk").c_str(), MNT_DETACH); });
        if (tmpfs)
            folder = at("disk/");
        QCOMPARE(::chmod(root_.c_str(), 0755), 0);
        const std::string path = folder + "page.html";
        writeFile(path, "old");
        QCOMPARE(::chmod(path.c_str(), 0644), 0);
        // The entry for nobody denies what everyone else may do. If the ACL were lost, that user
        // would fall under "other" and could read the page.
        const acl_t acl = ::acl_from_text("u::rw-,u:nobody:---,g::r--,m::r--,o::r--");
        QVERIFY(acl);
        // The result is kept so that the ACL can be released before a possible skip.
        const int aclSet = ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl);
        ::acl_free(acl);
        if (aclSet != 0)
            QSKIP("the file system takes no ACL: not tested");
        QStringList attributes;
        // Each attribute has its own name as its value, so a mix-up between them would be noticed.
        // Those that the file system refuses are reported and left out of the comparison.
        for (const char* name : {"user.pagoro", "trusted.pagoro", "security.pagoro"})
            if (::setxattr(path.c_str(), name, name, std::strlen(name), 0) == 0)
                attributes << name;
            else
                qWarning("%s cannot be set on this file system (%s): not tested", name,
                         std::strerror(errno));
        // Read back after setting, so the comparison uses the form in which the file system stores
        // the ACL.
        const std::string aclBefore = aclText(path);
        const mode_t modeBefore = modeOf(path);

        ReplaceFileContents(path, "new");

        QCOMPARE(readFile(path), std::string("new"));
        QCOMPARE(aclText(path), aclBefore);
        QCOMPARE(modeOf(path), modeBefore);
        for (const QString& name : attributes)
            QCOMPARE(attribute(path, name.toLatin1().constData()), name.toStdString());
        // Tests the effect and not just the stored entries: a process of the shut-out user really
        // tries to open the new file.
        const ChildOutcome outcome = runInChild(dropPrivileges, [&] {
            if (::open(path.c_str(), O_RDONLY) >= 0)
                throw AppError("nobody read the file");
        });
        QCOMPARE(outcome.message, std::string());
    }

    // Every file that appears beside the page while it is saved is either complete or readable
    // by its owner alone.
    void nobodyElseReadsAHalfWrittenFile()
    {
        // With this umask a file created in the usual way would be readable by everyone, so too
        // wide a mode would be seen.
        const mode_t previous = ::umask(022);
        const auto restore = qScopeGuard([&] { ::umask(previous); });
        const std::string path = at("page.html");
        writeFile(path, "old");
        QCOMPARE(::chmod(path.c_str(), 0600), 0);
        // Non-blocking, because the loop below must go on to look at saved when there are no
        // events.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([&] { ::close(watch); });
        // The watch is in place before the saving thread starts, so no creation can be missed. The
        // names are reported relative to the folder.
        QVERIFY(::inotify_add_watch(watch, root_.c_str(), IN_CREATE) >= 0);
        // 20 MiB take long enough to write that a file can be caught while it is incomplete.
        const std::string text(20 << 20, 'n');
        std::atomic<bool> saved = false;
        // The save runs in its own thread so that the folder can be watched meanwhile. saved is
        // atomic because both threads use it.
        std::thread saving([&] {
            ReplaceFileContents(path, text);
            saved = true;
        });
        QStringList exposed;
        int created = 0;
        for (bool last = false; !last;) {
            // Read before the events are fetched: once the save is seen as finished, one more
            // round collects the events that came just before its end.
            last = saved;
            // The buffer is used as inotify_event records, which need their alignment; a plain
            // char array would not promise it.
            alignas(inotify_event) char events[4096];
            const ssize_t got = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                // Records vary in length, since the name follows the fixed part and len includes
                // its padding. The next one starts after both.
                at += ssize_t(sizeof(inotify_event) + event->len);
                struct stat status {};
                ++created;
                // A file that has already gone is passed over. One that others can read counts as
                // exposed when its size differs from the full text.
                if (::lstat((root_ + event->name).c_str(), &status) == 0 &&
                    (status.st_mode & 077) != 0 && std::size_t(status.st_size) != text.size())
                    exposed << QString::fromLocal8Bit(event->name);
            }
            if (got <= 0 && !last)
                std::this_thread::yield();
        }
        // The thread uses local variables of this function, so it has to end before a failing
        // check can return.
        saving.join();
        QCOMPARE(exposed, QStringList());
        QCOMPARE(readFile(path), text);
        QCOMPARE(modeOf(path) & 07777, mode_t(0600));
        QCOMPARE(entries(root_), QStringList{"page.html"});
    }

    // A child process saves a 100 MB page and is killed at a random moment. Each time the page is
    // wholly the old text or wholly the new one, and nothing else is left in the folder.
    void killedSavesLeaveTheOldFileOrTheNew()
    {
        constexpr std::size_t size = 100'000'000;
        // Where root may, in memory: the disk's write-back would make each save slower, not other.
        std::string folder = root_;
        // The old page and the new text exist side by side during a save, 100 MB each, which 400
        // MB can hold.
        if (::geteuid() == 0 && mountSmallDisk(at("disk"), "400m"))
            folder = at("disk/");
        const auto unmount = qScopeGuard([&] { ::umount2(at("disk").c_str(), MNT_DETACH); });
        const std::string path = folder + "page.html";
        // Built once in the parent. The children get them through fork, so no time before a kill
        // is spent on making the text.
        const std::string texts[2] = {std::string(size, 'a'), std::string(size, 'b')};
        writeFile(path, texts[0]);
        const auto save = [&](const std::string& text) {
            int started[2];
            // The pipe carries no data. The child closes its copies of both ends, and the parent's
            // read then meets the end of the file, which shows that the child is running and the
            // delay can begin.
            if (::pipe(started) != 0)
                qFatal("pipe failed");
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(started[0]);
                ::close(started[1]);
                // An exception must not leave the child's part of the code, or the child would go
                // on with the tests. _exit also skips the exit handlers inherited from the parent.
                try {
                    ReplaceFileContents(path, text);
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            ::close(started[1]);
            char none;
            [[maybe_unused]] const ssize_t running = ::read(started[0], &none, 1); // end of file
            ::close(started[0]);
            return child;
        };
        // One whole save tells how long the kills may wait.
        const auto start = std::chrono::steady_clock::now();
        pid_t child = save(texts[1]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // As the kills are drawn from 0 up to this time, they fall before, during and near the end
        // of a save.
        const auto whole = std::chrono::steady_clock::now() - start;
        std::mt19937 random(15);
        std::uniform_int_distribution<long> moment(
            0, long(std::chrono::duration_cast<std::chrono::microseconds>(whole).count()));
        int old = 0, renewed = 0;
        // current is the index of the text on disk. It starts at 1, because the timed save has put
        // the 'b' page there.
        for (int kill = 0, current = 1; kill < 20; ++kill) {
            child = save(texts[1 - current]);
            const long delay = moment(random);
            // Whole seconds and the remaining microseconds as nanoseconds, as nanosleep wants
            // them.
            const timespec wait{delay / 1000000, delay % 1000000 * 1000};
            ::nanosleep(&wait, nullptr);
            ::kill(child, SIGKILL);
            QCOMPARE(::waitpid(child, &status, 0), child);
            std::size_t found = 0;
            const char now = soleByte(path, found);
            // This save has no copy to fall back on, so the page itself must be whole after every
            // kill.
            QVERIFY2(found == size && (now == 'a' || now == 'b'),
                     qPrintable(QStringLiteral("kill %1 after %2 us left a cut or mixed page")
                                    .arg(kill)
                                    .arg(delay)));
            const bool isNew = now == texts[1 - current][0];
            (isNew ? renewed : old)++;
            // When the old page stayed, the next round tries the same text again, so a save always
            // brings a change that can be seen.
            if (isNew)
                current = 1 - current;
            // Even the killed save may leave no temporary file, since nothing runs afterwards that
            // could remove it.
            QCOMPARE(entries(folder), QStringList{"page.html"});
        }
        qInfo("20 kills: %d left the old page, %d the new one", old, renewed);
    }

    void onlyRegularFilesTakeTheText_data()
    {
        QTest::addColumn<QByteArray>("name"); // below the fixture unless it starts with a slash
        QTest::addColumn<bool>("unprivileged");
        // The same obstacles are tried by root and by an ordinary user, because root is not
        // stopped by file modes.
        for (const bool unprivileged : {false, true}) {
            const char* who = unprivileged ? ", as another user" : "";
            QTest::addRow("FIFO without a reader%s", who) << QByteArray("fifo") << unprivileged;
            // With a reader present the FIFO can be opened for writing without delay, so a save
            // that tried would get as far as filling the pipe.
            QTest::addRow("FIFO whose reader never reads%s", who)
                << QByteArray("read fifo") << unprivileged;
            QTest::addRow("link to that FIFO%s", who) << QByteArray("link") << unprivileged;
            QTest::addRow("folder%s", who) << QByteArray("folder") << unprivileged;
            QTest::addRow("unix socket%s", who) << QByteArray("socket") << unprivileged;
            // The device number is that of /dev/null but the path is not, so a refusal has to look
            // at the type of the file.
            QTest::addRow("character device with the numbers of /dev/null%s", who)
                << QByteArray("null") << unprivileged;
            QTest::addRow("block device with the numbers of loop0%s", who)
                << QByteArray("loop") << unprivileged;
            QTest::addRow("/dev/null%s", who) << QByteArray("/dev/null") << unprivileged;
        }
    }

    // In a child process that an alarm ends when the save hangs. The text is larger than a pipe
    // holds.
    void onlyRegularFilesTakeTheText()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, unprivileged);
        // The child may create and delete entries here, so a rename over the special file would
        // succeed. The save itself has to decide against it.
        QCOMPARE(::chmod(root_.c_str(), 0777), 0);
        QCOMPARE(::mkfifo(at("fifo").c_str(), 0666), 0);
        QCOMPARE(::mkfifo(at("read fifo").c_str(), 0666), 0);
        QCOMPARE(::chmod(at("read fifo").c_str(), 0666), 0);
        QCOMPARE(::symlink("read fifo", at("link").c_str()), 0);
        QCOMPARE(::mkdir(at("folder").c_str(), 0777), 0);
        // Opening without waiting for a writer needs O_NONBLOCK. The descriptor is inherited by
        // the child, and nothing is read from it until the check at the end.
        const int reader = ::open(at("read fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        const auto closeReader = qScopeGuard([&] { ::close(reader); });
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        const auto closeListener = qScopeGuard([&] { ::close(listener); });
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte is left out of the copy; the structure starts zeroed, so the path ends with a
        // zero in any case.
        std::strncpy(address.sun_path, at("socket").c_str(), sizeof address.sun_path - 1);
        QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 1), 0);
        QCOMPARE(::chmod(at("socket").c_str(), 0666), 0);
        // mknod is subject to the umask, so chmod opens both nodes to everyone. The || order does
        // not matter here; all four calls have to succeed for the device rows to run.
        const bool nodes = ::mknod(at("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 &&
                           ::mknod(at("loop").c_str(), S_IFBLK | 0666, ::makedev(7, 0)) == 0 &&
                           ::chmod(at("null").c_str(), 0666) == 0 &&
                           ::chmod(at("loop").c_str(), 0666) == 0;
        if (!nodes && (name == "null" || name == "loop"))
            QSKIP("cannot make device files here (needs root): not tested");
        const std::string path = name.startsWith('/') ? bytes(name) : at(bytes(name));
        // The file type is remembered because a save by rename would leave a regular file with the
        // right name.
        const mode_t type = modeOf(path) & S_IFMT;
        const QStringList before = entries(root_);
        // 1 MiB exceeds the 64 KiB a Linux pipe holds by default, so a save into the unread FIFO
        // would block.
        const std::string text(1 << 20, 'n');
        const auto prepare = [&] {
            ::alarm(10);
            return !unprivileged || dropPrivileges();
        };

        const ChildOutcome outcome = runInChild(prepare, [&] { ReplaceFileContents(path, text); });

        QVERIFY(outcome.prepared);
        QCOMPARE(outcome.message, messageFor(Failure::Create, path));
        char received;
        // 0 means that no writer is there and -1 that no data is waiting; a single byte would show
        // that the save had begun to write.
        QVERIFY(::read(reader, &received, 1) <= 0);
        // The special file must still be one, and not a regular file put in its place.
        QCOMPARE(modeOf(path) & S_IFMT, type);
        QCOMPARE(entries(root_), before);
    }
};

// Supplies main without an application object; the tests here run without an event loop of their
// own.
QTEST_APPLESS_MAIN(TestSafeReplace)
#include "tst_safereplace.moc"
