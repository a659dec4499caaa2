// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDescriptor.h"
#include "RandomName.h"

#include <QSet>
#include <QtTest>

#include <string>
#include <thread>

#include <csignal>
#include <sys/time.h>
#include <unistd.h>

using namespace pagoro;

// The low-level pieces the files and the recovery folder share.
class TestFileDescriptor : public QObject {
    Q_OBJECT

private slots:
    void randomNamesHaveTheirBits_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("digits");
        QTest::newRow("temporary and lock files") << 64 << 16;
        QTest::newRow("a secret") << 128 << 32;
    }

    // Every name is new, and every digit carries bits: over a thousand names each of the sixteen
    // digits shows in every place.
    void randomNamesHaveTheirBits()
    {
        QFETCH(int, bits);
        QFETCH(int, digits);
        QSet<QByteArray> names;
        std::vector<QSet<char>> seen(static_cast<std::size_t>(digits));
        for (int round = 0; round < 1000; ++round) {
            const std::string name = RandomHexDigits(bits);
            QCOMPARE(int(name.size()), digits);
            for (std::size_t at = 0; at < name.size(); ++at) {
                QVERIFY(std::string_view("0123456789abcdef").find(name[at]) != std::string::npos);
                seen[at].insert(name[at]);
            }
            names.insert(QByteArray::fromStdString(name));
        }
        QCOMPARE(names.size(), 1000);
        for (const QSet<char>& place : seen)
            QCOMPARE(place.size(), 16);
    }

    void signalsInterruptNoTransfer();
};

// A page goes through a pipe while a timer interrupts the reading and the writing thousands of
// times: every byte arrives, in order, and both ends report success.
void TestFileDescriptor::signalsInterruptNoTransfer()
{
    struct sigaction interrupting {};
    interrupting.sa_handler = [](int) {};
    sigemptyset(&interrupting.sa_mask);
    interrupting.sa_flags = 0; // no SA_RESTART: a blocked read or write fails with EINTR
    struct sigaction before {};
    QCOMPARE(::sigaction(SIGALRM, &interrupting, &before), 0);
    itimerval every{{0, 100}, {0, 100}};
    QCOMPARE(::setitimer(ITIMER_REAL, &every, nullptr), 0);

    std::string page;
    for (int line = 0; page.size() < 32'000'000; ++line)
        page += "<p>Zeile " + std::to_string(line) + "</p>\r\n";
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    int written = -1;
    std::thread writer([&] {
        written = WriteAll(ends[1], page);
        ::close(ends[1]);
    });
    std::string read = "davor";
    const int reading = ReadToEnd(ends[0], read);
    writer.join();
    ::close(ends[0]);

    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &before, nullptr);
    QCOMPARE(written, 0);
    QCOMPARE(reading, 0);
    QVERIFY(read == "davor" + page);
}

QTEST_APPLESS_MAIN(TestFileDescriptor)
#include "tst_filedescriptor.moc"
