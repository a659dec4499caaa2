// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <QtTest>

using namespace pagoro;

class TestApplicationTitle : public QObject {
    Q_OBJECT

private slots:
    void titleFromTheProgramFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("installed") << "/usr/bin/pagoro"
                                   << "Pagoro";
        QTest::newRow("upper case, extension") << "/opt/EDITOR.EXE"
                                               << "Editor";
        QTest::newRow("cut at the first period") << "/x/My.Page.Tool.exe"
                                                 << "My";
        // A cut made before the folders are removed would leave /home/a here.
        QTest::newRow("period in a folder only") << "/home/a.b/pagoro"
                                                 << "Pagoro";
        QTest::newRow("mixed case") << "/x/pAGORO"
                                    << "Pagoro";
        // Lowering has to work on Unicode letters: an ASCII-only conversion would leave the Ü and
        // give GrÜn.
        QTest::newRow("umlaut lowered") << "/x/GRÜN"
                                        << "Grün";
        QTest::newRow("no folder") << "pagoro"
                                   << "Pagoro";
        // Nothing stands before the first period, so the title is empty.
        QTest::newRow("name begins with a period") << "/x/.hidden"
                                                   << "";
    }

    void titleFromTheProgramFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(path), title);
    }
};

QTEST_APPLESS_MAIN(TestApplicationTitle)
#include "tst_applicationtitle.moc"
