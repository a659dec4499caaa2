// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryFolder.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace pagoro;

namespace {

constexpr std::time_t kDay = 24 * 60 * 60;
constexpr std::time_t kNow = 1800000000;

mode_t modeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

class TestRecoveryFolder : public QObject {
    Q_OBJECT

private slots:
    void folderFollowsXdgStateHome_data()
    {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("folder");
        QTest::newRow("set") << QByteArray("/s") << "/s/pagoro/Wiederherstellung";
        QTest::newRow("unset") << QByteArray() << "/h/.local/state/pagoro/Wiederherstellung";
        QTest::newRow("empty") << QByteArray("") << "/h/.local/state/pagoro/Wiederherstellung";
        QTest::newRow("relative") << QByteArray("s") << "/h/.local/state/pagoro/Wiederherstellung";
    }

    void folderFollowsXdgStateHome()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, folder);
        QCOMPARE(RecoveryFolderPath(stateHome.isNull() ? nullptr : stateHome.constData(), "/h"),
                 folder.toStdString());
    }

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
        QVERIFY(IsRecoveryFileName("2026-12-16 14-05-09.html"));
        QVERIFY(IsRecoveryFileName("2026-12-16 14-05-09 (12).html"));
        QVERIFY(!IsRecoveryFileName("2026-12-16 14-05-09 (0).html"));
        QVERIFY(!IsRecoveryFileName("seite.html"));
        QVERIFY(!IsRecoveryFileName("2026-12-16 14-05-09.html~"));
    }

    // Ages in days and how many files there are, against which ages go.
    void tidyingKeeps30DaysAndTheNewest100_data()
    {
        QTest::addColumn<QList<int>>("ages");
        QTest::addColumn<QList<int>>("removed");
        QTest::newRow("none") << QList<int>{} << QList<int>{};
        QTest::newRow("30 days to the second stay") << QList<int>{0, 29, 30} << QList<int>{};
        QTest::newRow("older go") << QList<int>{31, 1, 400} << QList<int>{31, 400};
        QList<int> hundred, hundredAndTwo;
        for (int i = 0; i < 100; ++i)
            hundred << i % 30;
        hundredAndTwo = hundred;
        hundredAndTwo << 30 << 30;
        QTest::newRow("100 stay") << hundred << QList<int>{};
        QTest::newRow("the oldest beyond 100 go") << hundredAndTwo << QList<int>{30, 30};
        QTest::newRow("old ones count first")
            << (QList<int>(hundred) << 45 << 30) << QList<int>{45, 30};
    }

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
        std::sort(got.begin(), got.end());
        std::sort(removed.begin(), removed.end());
        QCOMPARE(got, removed);
    }

    void theFolderAndItsFilesAreTheUsersAlone()
    {
        QTemporaryDir dir;
        const mode_t umask = ::umask(0);
        const std::string folder = dir.path().toStdString() + "/a/b/Wiederherstellung";
        QVERIFY(MakeRecoveryFolder(folder));
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(dir.path().toStdString() + "/a"), mode_t(0700));
        const std::string first = CreateRecoveryFile(folder, kNow);
        const std::string second = CreateRecoveryFile(folder, kNow);
        ::umask(umask);
        QCOMPARE(modeOf(first), mode_t(0600));
        QCOMPARE(modeOf(second), mode_t(0600));
        QVERIFY(second.ends_with(" (2).html"));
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
        const timespec times[2] = {{kNow - 40 * kDay, 0}, {kNow - 40 * kDay, 0}};
        QVERIFY(::utimensat(AT_FDCWD, old.c_str(), times, 0) == 0);
        QVERIFY(::utimensat(AT_FDCWD, other.c_str(), times, 0) == 0);
        TidyRecoveryFolder(folder, kNow);
        QVERIFY(!QFile::exists(QString::fromStdString(old)));
        QVERIFY(QFile::exists(QString::fromStdString(young)));
        QVERIFY(QFile::exists(QString::fromStdString(other)));
    }
};

QTEST_GUILESS_MAIN(TestRecoveryFolder)
#include "tst_recoveryfolder.moc"
