// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Windows.h"

#include <QProcess>
#include <QtTest>

// The built program, started as its own process under the X server.
class TestProgram : public QObject {
    Q_OBJECT

private slots:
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
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
