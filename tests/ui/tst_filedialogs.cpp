// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "WindowTest.h"

#include <QFileSystemModel>
#include <QListView>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Ends the whole test with a failure when the event loop stops turning: a hang must not keep the
// test waiting for ever.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
    {
        QObject::connect(&beat_, &QTimer::timeout, &beat_, [this] { ++beats_; });
        beat_.start(20);
        thread_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            for (int seen = -1; seen != beats_;) {
                seen = beats_;
                if (stopped_.wait_for(lock, limit, [this] { return stop_; }))
                    return;
            }
            std::fprintf(stderr, "FAIL: the event loop stood still for %lld s\n",
                         static_cast<long long>(limit.count()));
            std::_Exit(1);
        });
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_one();
        thread_.join();
    }

private:
    QTimer beat_;
    std::atomic<int> beats_ = 0;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;
};

// The names the dialog lists in the folder.
QStringList listedNames(const QFileSystemModel& listing, const QString& folder)
{
    QStringList names;
    const QModelIndex shown = listing.index(folder);
    for (int row = 0; row < listing.rowCount(shown); ++row)
        names.append(listing.fileName(listing.index(row, 0, shown)));
    names.sort();
    return names;
}

} // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startWindows()); }

    void cleanupTestCase() { DestroyForms(); }

    void init() { QVERIFY(backToTheMainWindow()); }

    void theSideBarShowsTheRecoveryFolderWhole_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Öffnen") << QStringLiteral("Button2");
        QTest::newRow("Speichern") << QStringLiteral("Button3");
    }

    // Its entry is the longest: the side bar is at least as wide as the entry wants.
    void theSideBarShowsTheRecoveryFolderWhole()
    {
        QFETCH(QString, button);
        ModalAnswers answers;
        QString entry;
        int wanted = 0, shown = 0;
        answers.expect([&](QWidget* dialog) {
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
            QVERIFY(sidebar);
            const QModelIndex last = sidebar->model()->index(sidebar->model()->rowCount() - 1, 0);
            entry = last.data().toString();
            wanted = sidebar->sizeHintForIndex(last).width();
            shown = sidebar->viewport()->width();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(Form1->findChild<QPushButton*>(button), Qt::LeftButton);
        QVERIFY(answers.allAnswered());
        QCOMPARE(entry, QStringLiteral("Wiederherstellung"));
        QVERIFY2(shown >= wanted,
                 qPrintable(QStringLiteral("%1 of %2 pixels").arg(shown).arg(wanted)));
    }

    // "@" stands for the fixture folder, which the dialog shows.
    void namesAreTakenAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("file"); // below the fixture
        QTest::newRow("quote mark") << "a\"b.html"
                                    << "a\"b.html";
        QTest::newRow("quote mark in a full path") << "@/other/my\"victim.html"
                                                   << "other/my\"victim.html";
        QTest::newRow("quoted names and blanks") << "\"x\" \"y\" .html"
                                                 << "\"x\" \"y\" .html";
        QTest::newRow("format characters") << "%s%n%%.html"
                                           << "%s%n%%.html";
        QTest::newRow("relative, into a sub folder") << "other/page.html"
                                                     << "other/page.html";
    }

    // Saved through the save dialog, then loaded through the open dialog. Files of the names that
    // Qt's dialog reads out of a quoted list, "victim.html", "b.html", "x", "y", stay as they were.
    void namesAreTakenAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, file);
        QTemporaryDir dir;
        typed.replace('@', dir.path());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("other")));
        const QStringList bystanders{"victim.html", "b.html", "x", "y", ".html"};
        for (const QString& name : bystanders)
            writeFile(dir.filePath(name), "old");
        const auto typeInto = [&dir, typed](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            dialog->setDirectory(dir.path());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            QVERIFY(activate(dialog)); // as when typing: Qt then leaves the field to the user
            name->setFocus();
            QTest::keyClicks(name, typed);
            QTest::keyClick(name, Qt::Key_Return);
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 5000))
                dialog->reject(); // the name was refused; the checks below tell
        };
        Form1->Button9->click(); // <br>

        answers.expect(typeInto);
        Form1->Button3->click();
        QVERIFY(answers.allAnswered());
        QCOMPARE(contentOf(dir.filePath(file)), QByteArray("<br>"));
        QCOMPARE(Form1->SaveDialog1.fileName(), dir.filePath(file));
        for (const QString& name : bystanders)
            QCOMPARE(contentOf(dir.filePath(name)), QByteArray("old"));

        Form1->Button1->click();
        answers.expect(typeInto);
        Form1->Button2->click();
        QVERIFY(answers.allAnswered());
        QCOMPARE(Form1->HPQT->text(), std::string("<br>"));
        QCOMPARE(Form1->OpenDialog1.fileName(), dir.filePath(file));
    }

    // A FIFO whose reader never reads takes no page: the save is refused at once with the error
    // box, the page stays, and the window takes keys again.
    void savingToAFifoShowsTheCreateFailure()
    {
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("gross.html"));
        const QString fifo = dir.filePath(QStringLiteral("pipe.html"));
        // More than a pipe holds, so that writing it into the FIFO would wait for the reader.
        const QByteArray text = QByteArray("<p>\xe4</p>\r\n").repeated(20000);
        writeFile(page, text);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const int reader =
            ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        const auto closeReader = qScopeGuard([&] { ::close(reader); });
        answers.expect(fileDialogAnswer(page));
        Form1->Button2->click();
        QVERIFY(answers.allAnswered());
        const std::string loaded(text.constData(), std::size_t(text.size()));
        QCOMPARE(Form1->HPQT->text(), loaded);

        const Watchdog watchdog(std::chrono::seconds(20));
        answers.expect(fileDialogAnswer(fifo));
        const ModalBox box = clickAndCatchModal(Form1->Button3, answers);

        QVERIFY(answers.allAnswered());
        QCOMPARE(box.text, QStringLiteral("Kann Datei %1 nicht erstellen.").arg(fifo));
        char received;
        QVERIFY(::read(reader, &received, 1) <= 0);
        QVERIFY(QFileInfo(fifo).exists());
        QVERIFY(activate(Form1));
        typeIntoPage("x");
        QCOMPARE(Form1->HPQT->text(), loaded + "x");
    }

    // A file another user put at the name in a shared sticky folder, as /tmp, takes no page: the
    // save is refused with the error box, the file stays as it was, and so does the page.
    void savingOverAFilePlantedInASharedFolderShowsTheCreateFailure()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user: not tested");
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString shared = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString planted = shared + QStringLiteral("/seite.html");
        QProcess planter;
        planter.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("umask 0 && printf fremd > \"$0\""), planted});
        QVERIFY(planter.waitForFinished());
        QCOMPARE(planter.exitCode(), 0);
        Form1->HPQT->replaceText("<p>geheim");

        answers.expect(fileDialogAnswer(planted));
        const ModalBox box = clickAndCatchModal(Form1->Button3, answers);

        QVERIFY(answers.allAnswered());
        QCOMPARE(box.text, QStringLiteral("Kann Datei %1 nicht erstellen.").arg(planted));
        QCOMPARE(contentOf(planted), QByteArray("fremd"));
        QCOMPARE(Form1->HPQT->text(), std::string("<p>geheim"));
    }

    void dialogsStayResponsive_data()
    {
        QTest::addColumn<QString>("folder"); // empty: a folder of FIFOs without writers
        QTest::addColumn<bool>("open");      // else the save dialog
        QTest::newRow("/proc/, open dialog") << "/proc/" << true;
        QTest::newRow("/proc/, save dialog") << "/proc/" << false;
        QTest::newRow("FIFOs") << QString() << true;
    }

    // The folder is typed into the name field, as a user would, and its listing, icons and types
    // are gathered while the dialog is up.
    void dialogsStayResponsive()
    {
        QFETCH(QString, folder);
        QFETCH(bool, open);
        QTemporaryDir dir;
        for (const char* name : {"page.html", "page", "pipe.txt"})
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
        writeFile(dir.filePath(QStringLiteral("plain.html")), "<p>");
        if (folder.isEmpty())
            folder = dir.path() + '/';
        const Watchdog watchdog(std::chrono::seconds(20));
        bool listed = false;
        answers.expect([&folder, &listed](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->setText(folder);
            QTest::keyClick(name, Qt::Key_Return);
            auto* listing = dialog->findChild<QFileSystemModel*>();
            const QModelIndex shown = listing->index(folder.chopped(1));
            // Every file's type, as the detail view shows it, is gathered in the background.
            const auto allTyped = [&] {
                const int rows = listing->rowCount(shown);
                for (int row = 0; row < rows; ++row)
                    if (listing->data(listing->index(row, 2, shown)).toString().isEmpty())
                        return false;
                return rows > 0;
            };
            listed = QTest::qWaitFor(allTyped, 15000);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        (open ? Form1->Button2 : Form1->Button3)->click();
        QVERIFY(answers.allAnswered());
        QVERIFY(listed);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A hidden dialog reads nothing: files come and go in the folder it showed last, and its
    // listing stays as it was; shown again, it lists the folder as it now is.
    void hiddenDialogsWatchNothing_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("open dialog") << true;
        QTest::newRow("save dialog") << false;
    }

    void hiddenDialogsWatchNothing()
    {
        QFETCH(bool, open);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("first.html")), "<p>");
        QPointer<QFileSystemModel> listing;
        bool listed = false;
        const QStringList before{QStringLiteral("first.html")};
        answers.expect([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            dialog->setDirectory(dir.path());
            listing = dialog->findChild<QFileSystemModel*>();
            listed =
                QTest::qWaitFor([&] { return listedNames(*listing, dir.path()) == before; }, 10000);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QPushButton* button = open ? Form1->Button2 : Form1->Button3;
        button->click();
        QVERIFY(answers.allAnswered());
        QVERIFY(listed);

        int changes = 0;
        const auto count = [&changes] { ++changes; };
        const QObject counting; // the connections end with this test
        connect(listing, &QAbstractItemModel::rowsInserted, &counting, count);
        connect(listing, &QAbstractItemModel::rowsRemoved, &counting, count);
        connect(listing, &QAbstractItemModel::dataChanged, &counting, count);
        int made = 0;
        QTimer busy;
        connect(&busy, &QTimer::timeout, this,
                [&] { writeFile(dir.filePath(QStringLiteral("new%1.html").arg(made++)), "x"); });
        busy.start(100);
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("first.html"))));
        QVERIFY(!QTest::qWaitFor([&] { return changes > 0; }, 2000));
        busy.stop();
        QCOMPARE(listedNames(*listing, dir.path()), before);

        QStringList now;
        for (int i = 0; i < made; ++i)
            now.append(QStringLiteral("new%1.html").arg(i));
        now.sort();
        answers.expect([&](QWidget* modal) {
            listed =
                QTest::qWaitFor([&] { return listedNames(*listing, dir.path()) == now; }, 10000);
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        button->click();
        QVERIFY(answers.allAnswered());
        QVERIFY2(listed, qPrintable(listedNames(*listing, dir.path()).join(' ')));
    }

    // A closed dialog keeps no window, nor Qt's picture of its contents (a megabyte and more);
    // shown again, it is whole and takes a typed name.
    void closedDialogsKeepNoWindow_data() { hiddenDialogsWatchNothing_data(); }

    void closedDialogsKeepNoWindow()
    {
        QFETCH(bool, open);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("seite.html")), "<p>da</p>");
        QPointer<QWidget> shown;
        answers.expect([&](QWidget* modal) {
            shown = modal;
            QVERIFY(modal->windowHandle());
            QVERIFY(modal->backingStore());
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QPushButton* button = open ? Form1->Button2 : Form1->Button3;
        button->click();
        QVERIFY(answers.allAnswered());
        QVERIFY(shown);
        QVERIFY(!shown->windowHandle());
        QVERIFY(!shown->backingStore());

        Form1->Button9->click(); // <br>
        const QString path =
            dir.filePath(open ? QStringLiteral("seite.html") : QStringLiteral("neu.html"));
        answers.expect([&](QWidget* modal) {
            QCOMPARE(modal, shown.data());
            QVERIFY(modal->windowHandle());
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            QVERIFY(activate(modal));
            QTRY_COMPARE(QApplication::focusWidget(), name);
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(name, path);
            QTest::keyClick(name, Qt::Key_Return);
        });
        button->click();
        QVERIFY(answers.allAnswered());
        QVERIFY(!shown->windowHandle());
        if (open)
            QCOMPARE(Form1->HPQT->text(), std::string("<p>da</p>"));
        else
            QCOMPARE(contentOf(path), QByteArray::fromStdString(Form1->HPQT->text()));
    }

private:
    ModalAnswers answers;
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
