// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDescriptor.h"
#include "RandomName.h"

#include <QSet>
#include <QtTest>

#include <string>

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
};

QTEST_APPLESS_MAIN(TestFileDescriptor)
#include "tst_filedescriptor.moc"
