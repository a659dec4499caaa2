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

// Loads and saves pages through real files and compares bytes, messages and folder contents. A
// test writes a file, lets LoadDocument bring it into a buffer over an in-memory editor, and reads
// the buffer or the file that SaveDocument wrote. After a failed load it expects the old text;
// several tests also check that the editor's redrawing is no longer suspended. Loads that could
// hang or exhaust memory run in a child process under limits.
class TestDocumentFile : public FileTest {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every row, not just every test, so the folders
    // start afresh for each row.
    void init() { makeFolders(); }
    void cleanup() { dropFolders(); }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("saved");

        QByteArray all, allNormalised;
        for (int b = 1; b < 256; ++b) {
            all += char(b);
            // 10 and 13 are not neighbours in this sequence, so each counts as a lone break: 255
            // bytes become 257.
            allNormalised += (b == '\r' || b == '\n') ? QByteArray("\r\n") : QByteArray(1, char(b));
        }
        QTest::newRow("every byte 1..255") << all << allNormalised;
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("NUL in the middle") << QByteArray("a\nb\0c\r\n", 7) << QByteArray("a\r\nb");
        QTest::newRow("0 bytes") << QByteArray() << QByteArray();
        QTest::newRow("no line break at the end") << QByteArray("</html>") << QByteArray("</html>");
        // Twelve bytes a hundred thousand times make 1,200,000, still below the 1 << 22 that the
        // editor in roundTrip takes.
        const QByteArray large = QByteArray("<p>\xe4\xf6\xfc</p>\r\n").repeated(100000);
        QTest::newRow("larger than one read") << large << large;
    }

    void roundTrip()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, saved);
        writeFile(at("in.html"), bytes(file));
        // This is longer than several of the pages saved over it, so a save that wrote in place
        // without shortening the file would leave a tail that the comparison finds.
        writeFile(at("out.html"), "an older and longer page that the save replaces");
        MemoryEditor editor(1 << 22);
        DocumentBuffer document(editor);
        document.SetText("typed before loading");

        LoadDocument(document, at("in.html"));
        QCOMPARE(document.GetText(), bytes(saved));
        SaveDocument(document, at("out.html"));

        QCOMPARE(readFile(at("out.html")), bytes(saved));
        // The complete listing shows that the save leaves no temporary file beside the page.
        QCOMPARE(entries(root_), QStringList({"in.html", "out.html"}));
        QCOMPARE(editor.suspended, 0);
    }

    // The page's file is the one last opened or saved; a failed open or save leaves it, a cleared
    // page has none.
    void theDocumentKnowsItsFile()
    {
        writeFile(at("a.html"), "<p>a");
        MemoryEditor editor;
        DocumentBuffer document(editor);
        QCOMPARE(document.File(), std::string());
        LoadDocument(document, at("a.html"));
        QCOMPARE(document.File(), at("a.html"));
        QVERIFY_THROWS_EXCEPTION(AppError, LoadDocument(document, at("fehlt.html")));
        QCOMPARE(document.File(), at("a.html"));
        SaveDocument(document, at("b.html"));
        QCOMPARE(document.File(), at("b.html"));
        // The folder fehlt does not exist, so the save fails; the document may take over the new
        // name after a success, not before.
        QVERIFY_THROWS_EXCEPTION(AppError, SaveDocument(document, at("fehlt/c.html")));
        QCOMPARE(document.File(), at("b.html"));
        document.Clear();
        QCOMPARE(document.File(), std::string());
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
        // The file's lone LF equals the buffer's CR LF once normalised, so the load may compare
        // the texts but must not replace.
        const int before = editor.replacements;
        LoadDocument(document, at("page.html"));
        QCOMPARE(editor.replacements, before);
        QCOMPARE(editor.suspended, 0);
    }

    void loadingTooMuchThrowsBufferFullAndResumesRedrawing()
    {
        writeFile(at("page.html"), "more than four");
        // The file has 14 bytes and the editor takes 4. The load leaves by an exception and must
        // still resume redrawing, which the last check shows.
        MemoryEditor editor(4);
        DocumentBuffer document(editor);
        document.SetText("old");
        QCOMPARE(messageOf([&] { LoadDocument(document, at("page.html")); }),
                 std::string("Text überschreitet Memo-Kapazität"));
        QCOMPARE(document.GetText(), std::string("old"));
        QCOMPARE(editor.suspended, 0);
    }

    // Loaded up to the NUL, after the whole file went to the recovery folder; a folder that
    // takes nothing leaves the page as it was.
    void aFileWithANulIsKeptWholeBeforeItIsLoaded_data()
    {
        QTest::addColumn<bool>("folderUsable");
        QTest::addColumn<QByteArray>("whole");
        QTest::addColumn<int>("shown"); // bytes before the NUL
        QTest::addColumn<QByteArray>("text");
        // The first NUL follows 100000 letters and CR LF, so 100002 bytes are shown and ten are
        // not: the NUL itself, "rest" with its LF, the second NUL and "end". The kept copy must
        // hold that lone LF as it is.
        const QByteArray page = QByteArray(100000, 'a') + "\r\n" + '\0' + "rest\n" + '\0' + "end";
        // In UTF-16 a single zero byte is no NUL: the mark and "<" are FF FE 3C 00, four bytes,
        // and the next unit, 00 00, is the NUL character. Eight bytes are not shown.
        const QByteArray utf16("\xff\xfe<\0\0\0\x01\0\0\0>\0", 12);
        QTest::newRow("recovery folder usable") << true << page << 100002 << page.left(100002);
        QTest::newRow("a file where the recovery folder goes")
            << false << page << 100002 << page.left(100002);
        QTest::newRow("UTF-16, a NUL character") << true << utf16 << 4 << utf16.left(4);
    }

    void aFileWithANulIsKeptWholeBeforeItIsLoaded()
    {
        QFETCH(bool, folderUsable);
        QFETCH(QByteArray, whole);
        QFETCH(int, shown);
        QFETCH(QByteArray, text);
        // The recovery folder goes below this directory under the name pagoro; a plain file of
        // that name keeps it from being made.
        const std::string state = std::getenv("XDG_STATE_HOME");
        if (!folderUsable)
            writeFile(state + "/pagoro", "no folder");
        writeFile(at("page.html"), bytes(whole));
        MemoryEditor editor;
        DocumentBuffer document(editor, DocumentBuffer::Kind::Page);
        document.SetText("old");

        // A load that succeeds can still return a notice, held here apart from the message of a
        // thrown error. An empty message together with a notice means that the page was loaded in
        // part.
        std::optional<AppError> notice;
        const std::string message =
            messageOf([&] { notice = LoadDocument(document, at("page.html")); });

        if (!folderUsable) {
            // Without a copy of the whole file the load must be refused: the page would lack what
            // follows the NUL, and a later save over the file would lose it.
            QCOMPARE(message,
                     std::string("Seite konnte nicht gesichert werden: Ordner nicht sicher"));
            QCOMPARE(document.GetText(), std::string("old"));
            return;
        }
        QCOMPARE(message, std::string());
        QVERIFY(notice);
        // The count of shown bytes is grouped the German way, 100.002, while the count of the rest
        // goes in as plain digits.
        QCOMPARE(QString::fromStdString(notice->what()),
                 QStringLiteral("Die Datei enthält ein NUL-Zeichen nach %1 Bytes: der Rest (%2 "
                                "Bytes) wird nicht gezeigt und beim Speichern nicht geschrieben")
                     .arg(QLocale(QLocale::German).toString(shown))
                     .arg(whole.size() - shown));
        QCOMPARE(document.GetText(), bytes(text));
        const QStringList kept = entries(keptFolder());
        QCOMPARE(kept.size(), 1);
        QVERIFY(IsRecoveryFileName(kept[0].toStdString()));
        QCOMPARE(readFile(keptFolder() + "/" + kept[0].toStdString()), bytes(whole));
        // Mode 0600 lets nobody but the owner read or write the copy, which holds the complete
        // page.
        QCOMPARE(modeOf(keptFolder() + "/" + kept[0].toStdString()) & 07777, mode_t(0600));
        QCOMPARE(editor.suspended, 0);
    }

    void loadFailures_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("missing file") << QByteArray("missing.html");
        QTest::newRow("format characters") << QByteArray("100%s %d %n%%.html");
        QTest::newRow("folder") << QByteArray("folder");
        QTest::newRow("below a file") << QByteArray("page.html/x");
        // Opening a FIFO for reading normally waits for a writer, so a load that did this would
        // hang here instead of failing.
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

    void filesThatReportNoSizeAreReadWithinTheCapacity_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("start"); // of the text loaded; null for any
        QTest::addColumn<bool>("full");        // refused as beyond the capacity
        QTest::newRow("/proc/kmsg, waits for messages")
            << QByteArray("/proc/kmsg") << QByteArray() << false;
        QTest::newRow("/proc/self/status")
            << QByteArray("/proc/self/status") << QByteArray("Name:\t") << false;
        QTest::newRow("/proc/self/pagemap, endless")
            << QByteArray("/proc/self/pagemap") << QByteArray() << true;
        // QByteArray("") is empty but not null, so it demands an empty text; the null QByteArray()
        // of other rows accepts any text.
        QTest::newRow("empty file") << QByteArray("empty") << QByteArray("") << false;
    }

    // In a child process, which a hang or a flood of memory would end.
    void filesThatReportNoSizeAreReadWithinTheCapacity()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, start);
        QFETCH(bool, full);
        const std::string name = path.startsWith('/') ? bytes(path) : at(bytes(path));
        writeFile(at("empty"), "");
        if (::access(name.c_str(), R_OK) != 0)
            QSKIP("this user may not read the file: not tested");
        MemoryEditor editor(std::size_t(64) << 20);
        DocumentBuffer document(editor);
        document.SetText("old");
        // Applied in the child before the load. The alarm ends a load that hangs after ten
        // seconds, and 2 GiB of address space leave room for the 64 MiB capacity but not for
        // reading without end.
        const auto limit = [] {
            ::alarm(10);
#if defined(__SANITIZE_ADDRESS__)
            return true; // the sanitizer maps its own memory as it goes, past any such limit
#else
            const rlimit memory{std::size_t(2) << 30, std::size_t(2) << 30};
            return ::setrlimit(RLIMIT_AS, &memory) == 0;
#endif
        };

        // What the child throws comes back as outcome.message. The check on the loaded text
        // therefore throws an AppError, so that a wrong text reaches the comparison below like a
        // failed load.
        const ChildOutcome outcome = runInChild(limit, [&] {
            LoadDocument(document, name);
            const std::string text = document.GetText();
            if (!start.isNull() &&
                (text.size() < std::size_t(start.size()) || (start.isEmpty() && !text.empty()) ||
                 text.compare(0, std::size_t(start.size()), bytes(start)) != 0))
                throw AppError("loaded " + text.substr(0, 100));
        });

        QVERIFY(outcome.prepared);
        QCOMPARE(outcome.message,
                 full ? std::string("Text überschreitet Memo-Kapazität") : std::string());
    }

    // The size decides before a byte is read: a sparse file of 2 GiB is refused at once.
    void aFileBeyondTheCapacityIsNotRead()
    {
        const std::string name = at("gross.html");
        writeFile(name, "");
        // Extending the file this way sets its size without writing data. At 2 GiB it is four
        // times the editor's capacity of 512 MiB.
        QCOMPARE(::truncate(name.c_str(), off_t(2) << 30), 0);
        MemoryEditor editor(std::size_t(512) << 20);
        DocumentBuffer document(editor);
        document.SetText("old");
        const auto limit = [] {
            // One GiB lies below the file's size, so a load that tried to hold the whole file in
            // memory could not end with the expected message.
            const rlimit memory{std::size_t(1) << 30, std::size_t(1) << 30};
            ::alarm(10);
            return ::setrlimit(RLIMIT_AS, &memory) == 0;
        };

        const ChildOutcome outcome = runInChild(limit, [&] { LoadDocument(document, name); });

        QVERIFY(outcome.prepared);
        QCOMPARE(outcome.message, std::string("Text überschreitet Memo-Kapazität"));
        // The child worked on its own copy of the document. Loading again in this process is what
        // lets the next line show that the old text is kept.
        QCOMPARE(messageOf([&] { LoadDocument(document, name); }), outcome.message);
        QCOMPARE(document.GetText(), std::string("old"));
    }
};

// The tests need no application object. The include below brings in the moc code that Q_OBJECT
// requires for a class defined in a source file.
QTEST_APPLESS_MAIN(TestDocumentFile)
#include "tst_documentfile.moc"
