// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageRecovery.h"
#include "RecoveryFolder.h"

#include <QtTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pagoro;

namespace {

// Exercises the recovery folder against real temporary directories: where it lies, which names
// count as kept files, what tidying removes, and how a page's text gets to disk and stays there.
// Table tests take their rows from a function of the same name ending in _data. The pure rules are
// checked with a fixed clock, while tests that involve locks or a second process use the system
// clock. Writing tests hand over a text, wait with Flush or Wait, and look at the folder after
// that, since the file can be relied on from then on. Links, foreign owners and ended processes
// are set up with plain system calls.
constexpr std::time_t kDay = 24 * 60 * 60;
// A fixed moment in January 2027, so an age becomes an exact time: 30 days old is kNow - 30 *
// 86400, with no clock ticking between setup and check.
constexpr std::time_t kNow = 1800000000;
// A user id other than the tester's, for giving files away with chown. That call succeeds for root
// and fails for an ordinary user.
constexpr uid_t kNobody = 65534;

// Follows links and strips the file type, leaving the permission, sticky and set-ID bits. A path
// that cannot be read gives 0, which fails a comparison with the non-zero modes expected here.
mode_t modeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A file that cannot be opened gives the same empty array as an empty file, so the checks compare
// with non-empty text.
QByteArray readFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. A failed QVERIFY returns from this helper alone: the test is marked
// as failed, but its remaining lines still run.
void writeFile(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// Sets access and modification time to a whole second, so the value can later be compared exactly
// with st_mtime. A link gets the date itself, not its target.
void setModified(const std::string& path, std::time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Reads the entry itself rather than a link's target; 0 stands for an entry that cannot be read.
std::time_t modifiedOf(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mtime : 0;
}

// The kept files in the folder, lock files left out.
QStringList keptFiles(const std::string& folder)
{
    // QDir::System also lists broken links and special files, so a kept name that has turned into
    // one of these is still counted.
    QStringList files = QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::System);
    // The filter is the program's own name rule, which keptFilesAreKnownByTheirNames checks
    // separately. If that rule changes, the counts in the tests below change with it.
    files.removeIf([](const QString& name) { return !IsRecoveryFileName(name.toStdString()); });
    return files;
}

// Lock files begin with a dot, as ".pagoro-beendet.lock" does, so without QDir::Hidden the list
// would come back empty and a check for leftovers would pass wrongly.
QStringList lockFiles(const std::string& folder)
{
    QStringList files =
        QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System);
    files.removeIf([](const QString& name) { return !name.endsWith(QStringLiteral(".lock")); });
    return files;
}

} // namespace

// Qt Test runs a slot once for each row its _data partner adds. QFETCH finds a value by column
// name and needs the same type as in addColumn, so a renamed or retyped column has to change in
// both functions.
class TestRecoveryFolder : public QObject {
    Q_OBJECT

private slots:
    // An absolute state folder is used as it is, "/s" giving "/s/pagoro/Wiederherstellung". The
    // other three rows fall back to .local/state below the home "/h".
    void folderFollowsXdgStateHome_data()
    {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("folder");
        QTest::newRow("set") << QByteArray("/s") << "/s/pagoro/Wiederherstellung";
        // A default QByteArray is null, while the one made from "" in the next row is empty but
        // not null. That difference carries "unset" and "set to nothing" through the table.
        QTest::newRow("unset") << QByteArray() << "/h/.local/state/pagoro/Wiederherstellung";
        QTest::newRow("empty") << QByteArray("") << "/h/.local/state/pagoro/Wiederherstellung";
        QTest::newRow("relative") << QByteArray("s") << "/h/.local/state/pagoro/Wiederherstellung";
    }

    void folderFollowsXdgStateHome()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, folder);
        // A null array becomes a null pointer, the form in which getenv reports an unset variable.
        QCOMPARE(RecoveryFolderPath(stateHome.isNull() ? nullptr : stateHome.constData(), "/h"),
                 folder.toStdString());
    }

    // The column fromPasswd tells whether the expected folder lies below the password entry's home
    // instead of HOME. A relative HOME counts as unusable, just like an empty one.
    void folderWithoutAUsableHomeIsTheUsersOwn_data()
    {
        QTest::addColumn<QByteArray>("home"); // null: unset
        QTest::addColumn<bool>("fromPasswd");
        QTest::newRow("set") << QByteArray("/h") << false;
        QTest::newRow("unset") << QByteArray() << true;
        QTest::newRow("empty") << QByteArray("") << true;
        QTest::newRow("relative") << QByteArray("h") << true;
    }

    // Changes the environment of the test process itself, so the old values are put back before
    // the first check that could leave the function early.
    void folderWithoutAUsableHomeIsTheUsersOwn()
    {
        QFETCH(QByteArray, home);
        QFETCH(bool, fromPasswd);
        const QByteArray savedHome = qgetenv("HOME"), savedState = qgetenv("XDG_STATE_HOME");
        // qgetenv returns an empty array for an unset variable as well as an empty one, so whether
        // it was set is remembered apart from its value. Otherwise an unset HOME would come back
        // as an empty one.
        const bool hadHome = qEnvironmentVariableIsSet("HOME");
        const bool hadState = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        home.isNull() ? qunsetenv("HOME") : qputenv("HOME", home);
        qunsetenv("XDG_STATE_HOME");
        // The one call that needs the altered environment. Its result is held until the variables
        // are restored.
        const std::string folder = RecoveryFolderPath();
        hadHome ? qputenv("HOME", savedHome) : qunsetenv("HOME");
        hadState ? qputenv("XDG_STATE_HOME", savedState) : qunsetenv("XDG_STATE_HOME");

        // The entry of the effective user is the reference for the fallback rows. Its home must be
        // absolute, or the expected path would itself be unusable.
        const passwd* user = ::getpwuid(::geteuid());
        QVERIFY(user && user->pw_dir && user->pw_dir[0] == '/');
        const std::string base = fromPasswd ? user->pw_dir : home.toStdString();
        QCOMPARE(folder, base + "/.local/state/pagoro/Wiederherstellung");
    }

    // tm counts years from 1900 and months from 0, so 126 and 11 give "2026-12". Hour, minute and
    // second are padded to two digits, and a number goes in brackets before the extension.
    void namesAreTheLocalTimeAndANumber()
    {
        std::tm when{};
        when.tm_year = 2026 - 1900;
        when.tm_mon = 11;
        when.tm_mday = 16;
        when.tm_hour = 14;
        when.tm_min = 5;
        when.tm_sec = 9;
        QCOMPARE(RecoveryFileName(when), std::string("2026-12-16 14-05-09.html"));
        QCOMPARE(RecoveryFileName(when, 2), std::string("2026-12-16 14-05-09 (2).html"));
    }

    // Only names the program gives its kept files are tidied away: anything else in the folder
    // is the user's.
    void keptFilesAreKnownByTheirNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("kept");
        QTest::newRow("page") << QByteArray("2026-12-16 14-05-09.html") << true;
        QTest::newRow("numbered") << QByteArray("2026-12-16 14-05-09 (12).html") << true;
        QTest::newRow("text window") << QByteArray("2026-12-16 14-05-09 Text.html") << true;
        QTest::newRow("bold/italic window, numbered")
            << QByteArray("2026-12-16 14-05-09 Fett-Kursiv (2).html") << true;
        // A number starts with a digit other than 0: "(12)" passes, while "(0)" and "(02)" are
        // taken for names the user chose.
        QTest::newRow("number 0") << QByteArray("2026-12-16 14-05-09 (0).html") << false;
        QTest::newRow("number with a leading 0")
            << QByteArray("2026-12-16 14-05-09 (02).html") << false;
        QTest::newRow("no number") << QByteArray("2026-12-16 14-05-09 ().html") << false;
        QTest::newRow("unclosed number") << QByteArray("2026-12-16 14-05-09 (2.html") << false;
        // The order is fixed as stamp, window, number, so the same parts in another order do not
        // count.
        QTest::newRow("number before window")
            << QByteArray("2026-12-16 14-05-09 (2) Text.html") << false;
        // The window word must be a known one. "Text" and "Fett-Kursiv" pass above, an unknown
        // word does not.
        QTest::newRow("other window") << QByteArray("2026-12-16 14-05-09 Bild.html") << false;
        QTest::newRow("user's page") << QByteArray("seite.html") << false;
        QTest::newRow("backup copy") << QByteArray("2026-12-16 14-05-09.html~") << false;
        QTest::newRow("other extension") << QByteArray("2026-12-16 14-05-09.htm") << false;
        // One digit less moves the rest of the stamp one place to the left, so a rule that checks
        // fixed positions has to notice the length too.
        QTest::newRow("short year") << QByteArray("226-12-16 14-05-09.html") << false;
        QTest::newRow("letter for a digit") << QByteArray("2026-12-16 14-0x-09.html") << false;
        QTest::newRow("colons") << QByteArray("2026-12-16 14:05:09.html") << false;
        QTest::newRow("lock file") << QByteArray("2026-12-16 14-05-09.lock") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("stamp alone") << QByteArray("2026-12-16 14-05-09") << false;
    }

    void keptFilesAreKnownByTheirNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, kept);
        QCOMPARE(IsRecoveryFileName(name.toStdString()), kept);
    }

    // Ages in days and how many files there are, against which ages go.
    void tidyingKeeps30DaysAndTheNewest100_data()
    {
        // Both columns hold ages rather than names. Files of the same age are interchangeable, so
        // the table need not say which of two equally old ones goes.
        QTest::addColumn<QList<int>>("ages");
        QTest::addColumn<QList<int>>("removed");
        QTest::newRow("none") << QList<int>{} << QList<int>{};
        // The limit includes its edge: a file dated exactly kNow - 30 * 86400 stays, and one of 31
        // days goes.
        QTest::newRow("30 days to the second stay") << QList<int>{0, 29, 30} << QList<int>{};
        QTest::newRow("older go") << QList<int>{31, 1, 400} << QList<int>{31, 400};
        QList<int> hundred, hundredAndTwo;
        // Ages run from 0 to 29 and start again, so 100 files all lie within the age limit and the
        // count alone can remove something.
        for (int i = 0; i < 100; ++i)
            hundred << i % 30;
        hundredAndTwo = hundred;
        // Two more files at exactly 30 days are still young enough, but 102 files are two over the
        // limit and these are the oldest.
        hundredAndTwo << 30 << 30;
        QTest::newRow("100 stay") << hundred << QList<int>{};
        QTest::newRow("the oldest beyond 100 go") << hundredAndTwo << QList<int>{30, 30};
        // The 45-day file goes by age, which leaves 101. The count then takes the oldest of those,
        // the one of 30 days.
        QTest::newRow("old ones count first")
            << (QList<int>(hundred) << 45 << 30) << QList<int>{45, 30};
        // Negative ages are dates ahead: they never push out a page kept yesterday.
        QList<int> ahead(100, -30);
        // By date alone yesterday's page would be the oldest of the 101 files and would go. One of
        // the files dated ahead has to go in its place.
        QTest::newRow("dates ahead go before yesterday's page")
            << (QList<int>(ahead) << 1) << QList<int>{-30};
        // A date 400 days ahead is no reason for removal, and the 31-day file next to it still
        // goes by age.
        QTest::newRow("dates ahead count as today") << QList<int>{-400, 31} << QList<int>{31};
    }

    // Each file is named after its index in ages, so a name that FilesToRemove returns leads back
    // to its age through stoi.
    void tidyingKeeps30DaysAndTheNewest100()
    {
        QFETCH(QList<int>, ages);
        QFETCH(QList<int>, removed);
        std::vector<KeptFile> files;
        for (int i = 0; i < ages.size(); ++i)
            files.push_back({std::to_string(i), kNow - ages[i] * kDay});
        QList<int> got;
        for (const std::string& name : FilesToRemove(files, kNow))
            got << ages[std::stoi(name)];
        // Both lists are sorted because the order of removal is not under test, only which ages
        // are in it.
        std::sort(got.begin(), got.end());
        std::sort(removed.begin(), removed.end());
        QCOMPARE(got, removed);
    }

    void theFolderAndItsFilesAreTheUsersAlone()
    {
        QTemporaryDir dir;
        // With a umask of 0 nothing is masked off, so the modes found below come from what the
        // program asks for and not from the tester's settings.
        const mode_t umask = ::umask(0);
        const std::string folder = dir.path().toStdString() + "/a/b/Wiederherstellung";
        // Neither "a" nor "b" exists yet. The parent folders made on the way must be as closed as
        // the last one, which the check of "/a" covers.
        QVERIFY(MakeRecoveryFolder(folder));
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(dir.path().toStdString() + "/a"), mode_t(0700));
        const std::string first = CreateRecoveryFile(folder, kNow);
        // The same second gives the same stamp, so the second file has to take a number instead of
        // opening the first.
        const std::string second = CreateRecoveryFile(folder, kNow);
        ::umask(umask);
        QCOMPARE(modeOf(first), mode_t(0600));
        QCOMPARE(modeOf(second), mode_t(0600));
        QVERIFY(second.ends_with(" (2).html"));
        // Cutting the 9 characters of " (2).html" and the 5 of ".html" must leave the same stamp
        // in both names.
        QCOMPARE(second.substr(0, second.size() - 9), first.substr(0, first.size() - 5));
    }

    void tidyingLeavesOtherFilesAlone()
    {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const std::string old = CreateRecoveryFile(folder, kNow);
        const std::string young = CreateRecoveryFile(folder, kNow);
        const std::string other = folder + "/notiz.html";
        QVERIFY(QFile(QString::fromStdString(other)).open(QIODevice::WriteOnly));
        // The kept file and "notiz.html" get the same age of 40 days, past the limit of 30. The
        // name is then what decides between them.
        const timespec times[2] = {{kNow - 40 * kDay, 0}, {kNow - 40 * kDay, 0}};
        QVERIFY(::utimensat(AT_FDCWD, old.c_str(), times, 0) == 0);
        QVERIFY(::utimensat(AT_FDCWD, other.c_str(), times, 0) == 0);
        TidyRecoveryFolder(folder, kNow);
        QVERIFY(!QFile::exists(QString::fromStdString(old)));
        QVERIFY(QFile::exists(QString::fromStdString(young)));
        QVERIFY(QFile::exists(QString::fromStdString(other)));
    }

    // A file dated ahead ages from the first tidying on.
    void tidyingDatesFilesAheadNow()
    {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const std::string ahead = CreateRecoveryFile(folder, kNow);
        // The date lies ahead of the moment given to the tidying, as after a clock that ran fast.
        setModified(ahead, kNow + 30 * kDay);
        TidyRecoveryFolder(folder, kNow);
        // The new date is the moment passed in, not the system clock, which is why an exact
        // comparison works.
        QCOMPARE(modifiedOf(ahead), kNow);
    }

    // The folder must be the user's own real folder: wider modes are narrowed, anything else is
    // refused and nothing is written there.
    void theFolderIsCheckedBeforeUse_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("used");
        QTest::newRow("0777") << "0777" << true;
        QTest::newRow("0755") << "0755" << true;
        // The link leads to a folder the tester owns and may write, so it has to be refused for
        // being a link.
        QTest::newRow("link to a folder") << "link" << false;
        QTest::newRow("plain file") << "file" << false;
        QTest::newRow("another user's") << "other" << false;
    }

    void theFolderIsCheckedBeforeUse()
    {
        QFETCH(QString, state);
        QFETCH(bool, used);
        QTemporaryDir dir;
        const std::string base = dir.path().toStdString();
        const std::string folder = base + "/Wiederherstellung";
        const std::string elsewhere = base + "/anderswo";
        QCOMPARE(::mkdir(elsewhere.c_str(), 0777), 0);
        // mkdir applies the umask, so the open mode is set again with chmod. The check of this
        // mode at the end depends on it.
        QCOMPARE(::chmod(elsewhere.c_str(), 0777), 0);
        if (state == QStringLiteral("link")) {
            QCOMPARE(::symlink(elsewhere.c_str(), folder.c_str()), 0);
        } else if (state == QStringLiteral("file")) {
            writeFile(folder, "");
        } else {
            QCOMPARE(::mkdir(folder.c_str(), 0700), 0);
            const mode_t mode = state == QStringLiteral("0755") ? 0755 : 0777;
            // The mode is set before the folder is given away. The "other" row is open to
            // everyone, so its refusal rests on the owner and not on missing rights.
            QCOMPARE(::chmod(folder.c_str(), state == QStringLiteral("other") ? 0777 : mode), 0);
            if (state == QStringLiteral("other") && ::chown(folder.c_str(), kNobody, kNobody) != 0)
                QSKIP("only root gives folders away: not tested");
        }

        QCOMPARE(MakeRecoveryFolder(folder), used);
        {
            // The record lives in its own block, so whatever its destructor does to the folder has
            // happened before the checks below.
            PageRecovery record(folder);
            record.Keep("<p>Entwurf");
            record.Flush();
            // Secure returns 0 when the text is on disk. Refused folders must give something else,
            // so that a caller learns the text was not kept.
            QCOMPARE(record.Secure("<p>Entwurf", std::chrono::seconds(10)) == 0, used);
        }
        // In the link row a chmod that followed the link would have narrowed this folder to 0700,
        // and a write through it would have left a file here.
        QCOMPARE(modeOf(elsewhere), mode_t(0777));
        QCOMPARE(QDir(QString::fromStdString(elsewhere)).isEmpty(), true);
        if (used) {
            // An existing folder with a wider mode is narrowed and then used. Keep and Secure were
            // given the same page and must share one file.
            QCOMPARE(modeOf(folder), mode_t(0700));
            QCOMPARE(keptFiles(folder).size(), 1);
        }
    }

    // Someone replaced the kept file with a link to another file, or linked it there: the next
    // snapshot replaces the name, the other file stays as it was.
    void keptFilesAreNeverWrittenThroughLinks_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("symbolic link") << true;
        QTest::newRow("hard link") << false;
    }

    void keptFilesAreNeverWrittenThroughLinks()
    {
        QFETCH(bool, symbolic);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/Wiederherstellung";
        const std::string thesis = dir.path().toStdString() + "/Arbeit.html";
        // The file that must not change lies outside the recovery folder but on the same file
        // system, as a hard link requires.
        writeFile(thesis, "<p>Arbeit");
        PageRecovery record(folder);
        record.Keep("<p>eins");
        record.Flush();
        const QStringList files = keptFiles(folder);
        QCOMPARE(files.size(), 1);
        const std::string kept = folder + "/" + files.constFirst().toStdString();
        // The name is taken from the first snapshot and then occupied by the link, so the second
        // snapshot meets the link at the very name it is about to use.
        QCOMPARE(::unlink(kept.c_str()), 0);
        QCOMPARE(symbolic ? ::symlink(thesis.c_str(), kept.c_str())
                          : ::link(thesis.c_str(), kept.c_str()),
                 0);

        record.Keep("<p>zwei");
        record.Flush();
        QCOMPARE(readFile(thesis), QByteArray("<p>Arbeit"));
        // A file made by QFile gets 0666 less the umask. Finding that mode unchanged shows that no
        // chmod reached the file through the link either.
        QCOMPARE(modeOf(thesis), mode_t(0666) & ~currentUmask());
        QCOMPARE(readFile(kept), QByteArray("<p>zwei"));
        // lstat looks at the name itself. A regular file with one link is neither the symbolic
        // link nor the planted hard link, which would count two.
        struct stat status {};
        QVERIFY(::lstat(kept.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                status.st_nlink == 1);
    }

    // A kept file that has gone (another program's tidying, the user) is written again by the
    // next snapshot, even of the same text, and by the end.
    void aVanishedKeptFileIsWrittenAgain_data()
    {
        QTest::addColumn<bool>("atTheEnd");
        QTest::newRow("snapshot") << false;
        QTest::newRow("end") << true;
    }

    void aVanishedKeptFileIsWrittenAgain()
    {
        QFETCH(bool, atTheEnd);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        PageRecovery record(folder);
        record.Keep("<p>Entwurf");
        record.Flush();
        QCOMPARE(keptFiles(folder).size(), 1);
        const std::string kept = folder + "/" + keptFiles(folder).constFirst().toStdString();
        QCOMPARE(::unlink(kept.c_str()), 0);
        // Both ways receive the text already written, so a comparison of texts alone would find
        // nothing to do. The missing file has to be noticed.
        if (atTheEnd)
            record.Discard("<p>Entwurf");
        else
            record.Keep("<p>Entwurf");
        record.Flush();
        // The text must come back under the earlier name, not under a new one.
        QCOMPARE(readFile(kept), QByteArray("<p>Entwurf"));
    }

    // The writer holds a text only while it writes it: between snapshots a page is not held twice.
    void aWrittenTextIsLetGo_data()
    {
        QTest::addColumn<bool>("apart");
        QTest::newRow("the page") << false;
        QTest::newRow("another window's text") << true;
    }

    void aWrittenTextIsLetGo()
    {
        QFETCH(bool, apart);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        RecoveryWriter writer(folder);
        // The test holds one reference of its own, so use_count shows whether the writer still
        // holds another.
        auto text = std::make_shared<const std::string>("<p>Entwurf");
        if (apart)
            writer.WriteApart(text, "Text");
        else
            writer.Write(text, std::time(nullptr));
        writer.Wait();
        QCOMPARE(keptFiles(folder).size(), 1);
        QCOMPARE(readFile(folder + "/" + keptFiles(folder).constFirst().toStdString()),
                 QByteArray("<p>Entwurf"));
        // The count means something only after Wait has returned, since until then the writer may
        // still be using the text. The suffix L matches the type long that use_count returns, as
        // QCOMPARE wants equal types.
        QCOMPARE(text.use_count(), 1L);
    }

    // A text handed to the writer in slices replaces the page's file whole once it is ended, and
    // leaves it as it was when dropped; no part of it stays behind in the folder.
    void aTextInSlicesIsWrittenWholeOrNotAtAll_data()
    {
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("ended") << true << QByteArray("<p>neu und mehr");
        QTest::newRow("dropped") << false << QByteArray("<p>alt");
    }

    void aTextInSlicesIsWrittenWholeOrNotAtAll()
    {
        QFETCH(bool, ended);
        QFETCH(QByteArray, kept);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        RecoveryWriter writer(folder);
        // An older page is written first, so the dropped row has a file that must survive and the
        // ended row has one to replace.
        writer.Write(std::make_shared<const std::string>("<p>alt"), std::time(nullptr));
        writer.Wait();

        writer.BeginSlices(std::time(nullptr));
        std::string slice = "<p>neu";
        QVERIFY(writer.AddSlice(slice));
        if (ended) {
            for (const char* piece : {" und", " mehr"}) {
                slice = piece;
                // AddSlice returns false when there is no room. The same slice is then offered
                // again after WaitForRoom; skipping the retry would leave a gap in the text.
                while (!writer.AddSlice(slice))
                    writer.WaitForRoom();
            }
            // The slices "<p>neu", " und" and " mehr" become the page together at this point.
            // Without it they would not count as a finished text.
            writer.EndSlices();
        } else {
            writer.DropSlices();
        }
        writer.Wait();
        QCOMPARE(keptFiles(folder).size(), 1);
        QCOMPARE(readFile(folder + "/" + keptFiles(folder).constFirst().toStdString()), kept);
        // Temporary names begin with a dot, so QDir::Hidden is needed for a leftover to show up.
        const QStringList temporary =
            QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
        QCOMPARE(temporary, QStringList());
    }

    // A snapshot read in slices is kept only when it differs from the page as loaded.
    void aSnapshotInSlicesIsKeptWhenUnsaved_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("kept");
        QTest::newRow("as loaded") << QByteArray("<p>geladen\r\n") << false;
        QTest::newRow("changed") << QByteArray("<p>geladen\r\nund getippt") << true;
        // The empty page differs from the loaded one and is still not kept: there is no text in it
        // to rescue.
        QTest::newRow("empty") << QByteArray() << false;
    }

    void aSnapshotInSlicesIsKeptWhenUnsaved()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, kept);
        // Hands out a text three bytes at a time. "<p>geladen\r\n" has 12 bytes and comes in four
        // slices, so the digest has to be built up across slices.
        class Pieces : public TextSlices {
        public:
            explicit Pieces(std::string text) : text_(std::move(text)) {}
            bool Next(std::string& slice) override
            {
                // The end is reported by false, with the slice left as it was. An empty text ends
                // at the first call.
                if (at_ >= text_.size())
                    return false;
                // substr stops at the end of the text, so the last slice may be shorter: the
                // changed page has 23 bytes and ends with a slice of two.
                slice = text_.substr(at_, 3);
                at_ += slice.size();
                return true;
            }

        private:
            std::string text_;
            std::size_t at_ = 0;
        };
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        PageRecovery record(folder);
        // The digest stands for the page as loaded. The snapshot is compared with it, so the
        // loaded text itself is not needed again.
        record.Replaced({}, TextDigest::Of("<p>geladen\r\n"));
        record.BeginKeeping(std::make_unique<Pieces>(page.toStdString()));
        record.Flush();
        // After Flush no snapshot may still be under way; otherwise the folder could change during
        // the checks.
        QVERIFY(!record.Keeping());
        if (!kept) {
            QCOMPARE(keptFiles(folder), QStringList());
            return;
        }
        QCOMPARE(keptFiles(folder).size(), 1);
        QCOMPARE(readFile(folder + "/" + keptFiles(folder).constFirst().toStdString()), page);
        // Kept once: the same page again needs no writing.
        QVERIFY(record.KeepUnchanged());
    }

    // Another program's tidying at its start leaves the files of a running program alone, also
    // when its rules would remove them, and tidies them once that program has ended.
    void tidyingSparesTheFilesOfARunningProgram()
    {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        // One pipe tells the parent that the page is on disk, the other tells the child that it
        // may end. This replaces guesses about timing.
        int toParent[2], toChild[2];
        QCOMPARE(::pipe(toParent), 0);
        QCOMPARE(::pipe(toChild), 0);
        const pid_t child = ::fork();
        // The child makes no Qt Test checks and leaves through _exit. A normal return would run
        // the remaining tests twice and let the child's copy of QTemporaryDir delete the folder.
        if (child == 0) {
            {
                // _exit runs no destructors, so the inner block ends the record first, the way a
                // program that closes normally would.
                PageRecovery record(folder);
                record.Keep("<p>laufend");
                record.Flush();
                char byte = 'k';
                [[maybe_unused]] ssize_t n = ::write(toParent[1], &byte, 1);
                n = ::read(toChild[0], &byte, 1); // until the parent has tidied
            }
            ::_exit(0);
        }
        // However the test ends, the other program ends with it.
        bool running = true;
        const auto endChild = qScopeGuard([&] {
            // The child inherited the write end too, so closing the parent's ends would not wake
            // it. It needs this byte, and it must be reaped.
            if (running && ::write(toChild[1], "x", 1) == 1)
                ::waitpid(child, nullptr, 0);
            for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
                ::close(fd);
        });
        char byte = 0;
        // Blocks until the child has flushed its page. Looking at the folder any earlier could
        // find it empty.
        QCOMPARE(::read(toParent[0], &byte, 1), ssize_t(1));
        QCOMPARE(keptFiles(folder).size(), 1);
        QCOMPARE(lockFiles(folder).size(), 1);
        const std::string kept = folder + "/" + keptFiles(folder).constFirst().toStdString();
        // At 40 days the page is due for removal by age, so the running program's claim on it is
        // what has to save it.
        setModified(kept, std::time(nullptr) - 40 * kDay);
        TidyRecoveryFolder(folder, std::time(nullptr));
        QCOMPARE(readFile(kept), QByteArray("<p>laufend"));

        // Cleared before the byte is sent, so the guard does not send a second one or wait for a
        // process that has already been reaped.
        running = false;
        QCOMPARE(::write(toChild[1], "x", 1), ssize_t(1));
        int status = 0;
        // The kernel drops a process's locks when it ends, so the second tidying has to come after
        // this wait.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // The ended program left the page: its rules apply again. A lock file it left, as a
        // killed program would, goes.
        QCOMPARE(keptFiles(folder).size(), 1);
        // A lock file that no process holds, naming a page that does not exist, as a killed
        // program could leave it.
        writeFile(folder + "/.pagoro-beendet.lock", "verschwunden.html\n");
        setModified(kept, std::time(nullptr) - 40 * kDay);
        TidyRecoveryFolder(folder, std::time(nullptr));
        QCOMPARE(keptFiles(folder), QStringList());
        QCOMPARE(lockFiles(folder), QStringList());
    }

    // A killed program leaves its temporary files behind: the snapshot being written, or its lock
    // file before it got its name. The next tidying removes them, unless a running program is
    // writing them or they are someone else's.
    void leftOverTemporaryFilesGo_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("goes");
        QTest::newRow("snapshot of an ended program") << "ended" << true;
        QTest::newRow("snapshot of a running program") << "running" << false;
        QTest::newRow("lock file being named, ended") << "fresh ended" << true;
        QTest::newRow("lock file being named, running") << "fresh running" << false;
        QTest::newRow("another user's") << "other user" << false;
        QTest::newRow("a link") << "link" << false;
        QTest::newRow("no lock named, a minute old") << "old" << true;
        QTest::newRow("no lock named, fresh") << "new" << false;
    }

    void leftOverTemporaryFilesGo()
    {
        QFETCH(QString, file);
        QFETCH(bool, goes);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        // OpenRecoveryFolder hands over a descriptor that the caller has to close; the guard does
        // so on an early return too.
        const int fd = OpenRecoveryFolder(folder);
        QVERIFY(fd >= 0);
        const auto closeFolder = qScopeGuard([fd] { ::close(fd); });
        RecoveryLock running;
        // This lock is held for the whole test, so a running program is present in every row and
        // must not protect the leavings of others.
        QVERIFY(running.Hold(fd));
        std::string name;
        int held = -1; // a lock file being named holds its lock from the start
        const auto release = qScopeGuard([&] {
            if (held >= 0)
                ::close(held);
        });
        if (file == QStringLiteral("ended") || file == QStringLiteral("other user")) {
            // The lock is dropped at the end of this block, so the name outlives its owner. The
            // "other user" row takes the same kind of name, which leaves ownership as its reason
            // to stay.
            RecoveryLock ended;
            QVERIFY(ended.Hold(fd));
            name = ended.TemporaryName();
        } else if (file == QStringLiteral("running")) {
            name = running.TemporaryName();
        } else if (file.startsWith(QStringLiteral("fresh"))) {
            name = ".pagoro-1f2e3d.neu";
        } else if (file == QStringLiteral("link")) {
            name = ".pagoro-5a-6b.tmp";
            // The link leads nowhere, so following it would find no file. The entry itself is what
            // has to stay.
            QCOMPARE(::symlinkat("nirgends", fd, name.c_str()), 0);
        } else {
            name = ".pagoro-0123456789abcdef.tmp";
        }
        const std::string path = folder + "/" + name;
        // Writing through the link would create its target, so the link row is left out.
        if (file != QStringLiteral("link"))
            writeFile(path, QByteArray(4096, 'x'));
        if (file == QStringLiteral("fresh running")) {
            // flock belongs to an open file description, not to the process. This separate open
            // therefore conflicts with the one tidying makes, although both happen in the same
            // process.
            held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            QCOMPARE(::flock(held, LOCK_EX), 0);
        }
        if (file == QStringLiteral("other user"))
            QCOMPARE(::chown(path.c_str(), kNobody, kNobody), 0);
        // One second past the minute. The "new" row keeps its fresh date and stays, since a save
        // may still be writing such a file.
        if (file == QStringLiteral("old"))
            setModified(path, std::time(nullptr) - 61);

        TidyRecoveryFolder(folder, std::time(nullptr));
        struct stat status {};
        // Without AT_SYMLINK_NOFOLLOW the dangling link would look as if it had gone. A failed
        // lookup is taken as gone and compared with the row.
        QCOMPARE(::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0, goes);
    }

    // A folder made anew while the program runs (or a disk mounted over it) gets a new lock file
    // that names every file the program keeps.
    void aLockLostWithItsFolderIsMadeAgain()
    {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/R";
        RecoveryLock lock;
        int fd = OpenRecoveryFolder(folder);
        QVERIFY(fd >= 0 && lock.Name(fd, "a.html"));
        ::close(fd);
        // The lock file moves away with the old folder, while the lock object goes on holding it.
        // The path is free for a new folder.
        QCOMPARE(::rename(folder.c_str(), (folder + "-alt").c_str()), 0);
        fd = OpenRecoveryFolder(folder);
        QVERIFY(fd >= 0);
        const auto closeFolder = qScopeGuard([fd] { ::close(fd); });
        // Only the new name is passed in, yet "a.html" is expected below as well, so the lock has
        // to remember the earlier names.
        QVERIFY(lock.Name(fd, "b.html"));
        QCOMPARE(FindRunningPrograms(fd).keptFiles, (std::set<std::string>{"a.html", "b.html"}));
    }

    // A save into the recovery folder is told by the folder itself, whatever way leads there.
    void pathsIntoTheFolderAreKnownByItsIdentity_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name"); // empty: elsewhere
        QTest::newRow("in it") << "R/seite.html"
                               << "seite.html";
        // The path text differs from the folder's path although it leads there, so comparing
        // strings would miss it.
        QTest::newRow("through a folder above") << "R/../R/seite.html"
                                                << "seite.html";
        QTest::newRow("through a link to it") << "zuR/seite.html"
                                              << "seite.html";
        // The name reported is that of the link's target in the folder, not that of the link.
        // "ziel.html" need not exist yet.
        QTest::newRow("a link into it") << "verweis.html"
                                        << "ziel.html";
        QTest::newRow("a link to a link into it") << "verweis2.html"
                                                  << "ziel.html";
        QTest::newRow("a folder of the same name") << "kopie/Wiederherstellung/seite.html"
                                                   << "";
        // A file one level further down does not belong to the folder, although its path begins
        // with the folder's.
        QTest::newRow("a folder inside") << "R/innen/seite.html"
                                         << "";
        QTest::newRow("beside it") << "seite.html"
                                   << "";
    }

    void pathsIntoTheFolderAreKnownByItsIdentity()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const std::string base = dir.path().toStdString() + "/";
        const std::string folder = base + "R";
        QVERIFY(MakeRecoveryFolder(folder));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("R/innen"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("kopie/Wiederherstellung"))));
        QCOMPARE(::symlink(folder.c_str(), (base + "zuR").c_str()), 0);
        // A relative target is resolved from the link's own folder, while the links around it hold
        // absolute paths. The chain through "verweis2.html" uses both kinds.
        QCOMPARE(::symlink("R/ziel.html", (base + "verweis.html").c_str()), 0);
        QCOMPARE(::symlink((base + "verweis.html").c_str(), (base + "verweis2.html").c_str()), 0);
        const std::optional<std::string> got =
            NameInRecoveryFolder(folder, base + path.toStdString());
        QCOMPARE(QString::fromStdString(got.value_or("")), name);
        // The line above turns "no name" into an empty string; this one makes sure that outside
        // the folder nothing was returned at all, rather than an empty name.
        QCOMPARE(got.has_value(), !name.isEmpty());
    }

private:
    // umask can be read only by setting it, so it is set to 0 and put back at once. A file made by
    // another thread in between would get no mask.
    static mode_t currentUmask()
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }
};

// Supplies main with a QCoreApplication but no GUI, so the tests run without a display. The moc
// file is included after it because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestRecoveryFolder)
#include "tst_recoveryfolder.moc"
