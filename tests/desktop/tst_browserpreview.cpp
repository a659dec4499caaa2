// SPDX-License-Identifier: GPL-3.0-or-later
// F5 through the real window: the preview file and the program that shows it, on a private
// desktop whose programs are scripts that record what they were started with.
#include "Application.h"
#include "BrowserPreview.h"
#include "Memo.h"
#include "PeakMemory.h"
#include "Preview.h"
#include "Shell.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WindowTest.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace pagoro;

namespace {

// Presses F5 in the program's own windows and checks what comes of it: the bytes and modes of the
// preview file, and the lines that small shell scripts append to record files when they are
// started as browser or editor. initTestCase builds the private desktop and its environment before
// startWindows, and init clears the records before each test. Programs start asynchronously, so a
// record is polled with the QTRY macros, while the preview file can be read as soon as the key
// press returns. Other kinds of desktop need a new process, which f5OnOtherDesktops starts from
// this same executable.
constexpr uid_t kNobody = 65534;

// A file that is missing or can't be opened reads as empty, so a record can be polled before the
// script has created it. Where absence itself matters, the tests ask QFile::exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check in here returns from this function only: the test is marked as failed, but its
// caller runs on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// lstat doesn't follow a symbolic link, so a link is never taken for the file behind it. The mask
// drops the file type: 0100600 becomes 0600. A missing file gives 0, which equals none of the
// modes the tests expect.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The path is asked for anew at each call, because tests change XDG_RUNTIME_DIR and expect the
// path to follow.
QString previewFile() { return QFile::decodeName(QByteArray::fromStdString(PreviewFilePath())); }

// What the started program is given for the preview: GIO, as every desktop that uses it, passes
// a local file to a program that takes addresses (%u) as its path.
QByteArray previewUrl() { return QFile::encodeName(previewFile()); }

// The kinds of desktop F5 is tried on. GIO reads a desktop's configuration once per process, so
// each kind but the first runs in a process of its own, this test started again with the kind in
// PAGORO_TEST_DESKTOP.
const QString kBrowserAndEditor = QStringLiteral("browser and editor");
// Each of these strings is at once a data row, the value handed over in the environment and what
// initTestCase compares with, so they have to stay distinct.
const QString kDebianBrowserAndEditor = QStringLiteral("x-www-browser and editor");
const QString kEditorOnly = QStringLiteral("editor only");
const QString kNothing = QStringLiteral("nothing");

// Unset and empty both mean the first desktop, so a plain run of the test needs no variable.
QString desktopKind()
{
    const QString kind = qEnvironmentVariable("PAGORO_TEST_DESKTOP");
    return kind.isEmpty() ? kBrowserAndEditor : kind;
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT

private slots:
    // Before the first F5, since GIO reads the configuration once: a web browser registered for
    // web addresses and an editor that is the desktop's program for HTML files, as on a desktop
    // with Bluefish installed beside a browser. Nothing from the system's own configuration, and
    // no x-www-browser or sensible-browser in PATH.
    void initTestCase()
    {
        QVERIFY(desktop_.isValid() && runtime_.isValid() && cache_.isValid());
        // Both programs are looked up while PATH is still the system's. Further down PATH is
        // reduced to the private bin folder, where neither would be found. A program that isn't
        // installed leaves an empty string.
        chromium_ = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        const QString kind = desktopKind();
        const QString bin = desktop_.filePath(QStringLiteral("bin"));
        const QString applications = desktop_.filePath(QStringLiteral("data/applications"));
        const QString config = desktop_.filePath(QStringLiteral("config"));
        for (const QString& folder :
             {bin, applications, config, desktop_.filePath(QStringLiteral("system-data")),
              desktop_.filePath(QStringLiteral("system-config"))})
            QVERIFY(QDir().mkpath(folder));
        // Only the paths are set here: the scripts create the records when they first run, so an
        // existing record means that its program was started.
        record_ = desktop_.filePath(QStringLiteral("browser-started"));
        editorRecord_ = desktop_.filePath(QStringLiteral("editor-started"));
        QByteArray defaults = "[Default Applications]\n";
        // The browser claims text/html as well, but the default for that type goes to the editor
        // below. An F5 that asked for the HTML program instead of the web browser would therefore
        // show up in the editor's record.
        if (kind == kBrowserAndEditor) {
            makeProgram(applications, QStringLiteral("netzschau"), record_,
                        "x-scheme-handler/http;x-scheme-handler/https;text/html;");
            defaults += "x-scheme-handler/https=netzschau.desktop\n";
        }
        // With no applications folder makeProgram takes the name as the script's full path and
        // writes no desktop entry, so this browser can be found through PATH alone.
        if (kind == kDebianBrowserAndEditor)
            makeProgram(QString(), bin + QStringLiteral("/x-www-browser"), record_, QByteArray());
        if (kind != kNothing) {
            makeProgram(applications, QStringLiteral("textschreiber"), editorRecord_, "text/html;");
            defaults += "text/html=textschreiber.desktop\n";
        }
        // On the desktop with nothing this holds the section heading alone, without any default.
        writeAll(config + QStringLiteral("/mimeapps.list"), defaults);
        // All the variables from here on have to be set before startWindows and the first F5,
        // since what has been read by then isn't read again.
        qputenv("XDG_DATA_HOME", QFile::encodeName(desktop_.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("XDG_DATA_DIRS",
                QFile::encodeName(desktop_.filePath(QStringLiteral("system-data"))));
        qputenv("XDG_CONFIG_DIRS",
                QFile::encodeName(desktop_.filePath(QStringLiteral("system-config"))));
        // Either variable could bring in a choice from the session that runs the test: the
        // desktop's name selects further mimeapps.list files, and BROWSER names a browser
        // directly.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("BROWSER");
        // The scripts still run with this PATH: their interpreter is given as /bin/sh, and printf
        // is built into the shell.
        qputenv("PATH", QFile::encodeName(bin));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
        QVERIFY(startWindows());
    }

    void cleanupTestCase() { DestroyForms(); }

    void init()
    {
        // Set again before each test, because two tests point it elsewhere or unset it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        // The scripts append to their records, so lines left from an earlier test would be counted
        // as starts in this one.
        QFile::remove(record_);
        QFile::remove(editorRecord_);
        QVERIFY(backToTheMainWindow());
    }

    // F5 starts the desktop's web browser with the preview's address, not the program for HTML
    // files; that one only where no browser is known at all, and the error box where nothing
    // starts. The page and the focus stay as they were.
    void f5StartsTheWebBrowser()
    {
        const QString kind = desktopKind();
        Form1->HPQT->replaceText("<p>bleibt");
        Form1->Button9->setFocus();
        if (kind == kNothing) {
            const ModalBox box = pressF5AndCatchTheBox();
            QCOMPARE(box.text, QStringLiteral("Kann Browser nicht starten."));
            QCOMPARE(box.icon, QMessageBox::Critical);
        } else {
            // These answers hide the member of the same name. No box is expected, but one that did
            // open would be dismissed and its text kept, so the comparison below fails with that
            // text instead of the test hanging in a modal dialog.
            ModalBox unexpected;
            ModalAnswers answers;
            answers.expect(readAndDismiss(unexpected));
            QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
            QCOMPARE(unexpected.text, QString());
            // The editor's script counts only where no browser exists. On both desktops with a
            // browser the line has to appear in the browser's record.
            const QString& started = kind == kEditorOnly ? editorRecord_ : record_;
            QTRY_COMPARE_WITH_TIMEOUT(readAll(started), previewUrl() + '\n', 20000);
            // Asked only after the browser's line has arrived. Existence is tested because readAll
            // can't tell a missing record from an empty one.
            if (kind != kEditorOnly)
                QVERIFY(!QFile::exists(editorRecord_));
            QVERIFY(readAll(previewFile()).endsWith("<p>bleibt"));
        }
        QCOMPARE(Form1->HPQT->text(), std::string("<p>bleibt"));
        // Focus is compared once the window is active again, since focusWidget is null while no
        // window of the program has it.
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(QApplication::focusWidget(), Form1->Button9);
    }

    // The same on the other desktops, each in a process of its own.
    void f5OnOtherDesktops_data()
    {
        QTest::addColumn<QString>("kind");
        // The first kind is left out: this process already covers it by running
        // f5StartsTheWebBrowser itself.
        for (const QString& kind : {kDebianBrowserAndEditor, kEditorOnly, kNothing})
            QTest::newRow(qPrintable(kind)) << kind;
    }

    void f5OnOtherDesktops()
    {
        QFETCH(QString, kind);
        // A run that was itself given another desktop must not start further processes for each
        // row.
        if (desktopKind() != kBrowserAndEditor)
            QSKIP("started from the test on the first desktop");
        QTemporaryDir state;
        QProcess test;
        // This copies the environment as initTestCase left it, reduced PATH included. The new
        // process therefore finds neither chromium nor xdotool, which the one test it runs doesn't
        // use, and it replaces the XDG folders with its own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PAGORO_TEST_DESKTOP"), kind);
        // A state folder of its own keeps what the second process stores there apart from this
        // one.
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        test.setProcessEnvironment(environment);
        // With both channels in one, readAll below returns the whole output of the second process,
        // which becomes the failure message.
        test.setProcessChannelMode(QProcess::MergedChannels);
        // Given a function's name, QtTest runs only that function, together with initTestCase,
        // init and cleanupTestCase.
        test.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("f5StartsTheWebBrowser")});
        QVERIFY(test.waitForFinished(180000));
        // A crash can leave an exit code of 0, so the exit status is checked too.
        QVERIFY2(test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0,
                 test.readAll().constData());
    }

    // First, while no file has been opened or saved.
    void f5ShowsThePageFromAnyControlOfTheMainWindow_data()
    {
        QTest::addColumn<QString>("focus");
        // The values are object names, which the test resolves with findChild and compares with
        // the focused widget afterwards.
        QTest::newRow("button") << QStringLiteral("Button9");
        QTest::newRow("editor") << QStringLiteral("HPQT");
    }

    void f5ShowsThePageFromAnyControlOfTheMainWindow()
    {
        QFETCH(QString, focus);
        QTemporaryDir current;
        const QString before = QDir::currentPath();
        QDir::setCurrent(current.path());
        // A failed QCOMPARE returns early, so the folder is restored by a guard. It is declared
        // after the temporary folder and thus runs before that is removed.
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        // The last two bytes are no valid UTF-8 sequence. They have to reach the preview
        // unchanged, which a detour through a decoded string could break.
        Form1->HPQT->replaceText("<html><head><title>x</title></head>\xe4\x80");
        const std::string page = Form1->HPQT->text();
        Form1->findChild<QWidget*>(focus)->setFocus();

        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        QTRY_COMPARE(readAll(record_), previewUrl() + '\n');
        QVERIFY(!QApplication::activeModalWidget());
        // With no file opened or saved yet, the folder handed to PreviewPage is the current one. A
        // test that saves or opens a page before this one would change that.
        QCOMPARE(readAll(previewFile()),
                 QByteArray::fromStdString(
                     PreviewPage(page, QFile::encodeName(current.path()).toStdString())));
        QCOMPARE(modeOf(previewFile()), mode_t(0600));
        QCOMPARE(modeOf(runtime_.filePath(QStringLiteral("pagoro"))), mode_t(0700));
        QCOMPARE(Form1->HPQT->text(), page);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    }

    void picturesResolveInTheFolderOfTheFileLastOpenedOrSaved()
    {
        QTemporaryDir saved, opened;
        const QString savedPage = saved.filePath(QStringLiteral("Meine Seite.html"));
        const QString openedPage = opened.filePath(QStringLiteral("alt.html"));
        writeAll(openedPage, "<p>alt");
        Form1->HPQT->replaceText("<p>neu");

        // The answer is queued before the click, because the click returns only when the modal
        // file dialog has closed.
        answers.expect(fileDialogAnswer(savedPage));
        Form1->Button3->click();
        QVERIFY(answers.allAnswered());
        QCOMPARE(baseOfNextPreview(), "file://" + QFile::encodeName(saved.path()) + '/');

        answers.expect(fileDialogAnswer(openedPage));
        Form1->Button2->click();
        QVERIFY(answers.allAnswered());
        QCOMPARE(baseOfNextPreview(), "file://" + QFile::encodeName(opened.path()) + '/');
        // Neither opening the page nor previewing it may write to the user's file.
        QCOMPARE(readAll(openedPage), QByteArray("<p>alt"));

        // A page after "Neu" is a new page: its pictures are looked for where the program started.
        Form1->Button1->click();
        QCOMPARE(baseOfNextPreview(), "file://" + QFile::encodeName(QDir::currentPath()) + '/');
        // The browsers have started: one starting late would write into the next test's record.
        QTRY_COMPARE(readAll(record_),
                     previewUrl() + '\n' + previewUrl() + '\n' + previewUrl() + '\n');
    }

    void eachF5RewritesThePreview()
    {
        Form1->HPQT->replaceText("eins");
        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        Form1->HPQT->replaceText("zwei");
        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        // keyClick delivers each press and returns after it was handled, so two presses are two
        // starts here, unlike presses that pile up in the X server.
        QTRY_COMPARE(readAll(record_), previewUrl() + '\n' + previewUrl() + '\n');
        // The record holds the same path twice and can't tell the pages apart, so the file has to
        // show that the second text replaced the first.
        QVERIFY(readAll(previewFile()).endsWith("zwei"));
    }

    // F5 pressed a hundred times, through the X server, while the preview of a large page is
    // prepared: the presses that come meanwhile are one press, the browser starts once. A key
    // typed after them shows when all have been taken.
    void pressesWhileThePreviewIsPreparedAreOne()
    {
        Form1->HPQT->replaceText(largePage());
        Form1->HPQT->setFocus();
        const auto length = [] {
            // The length is in bytes, and the y typed below is one byte, so before + 1 means
            // exactly that key arrived.
            return Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        };
        const long before = length();

        // QTest::keyClick would handle each press before sending the next. Through the X server
        // the hundred presses queue up while the program is busy, and xdotool itself blocks this
        // process until it has sent them.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
                         QStringLiteral("--repeat"), QStringLiteral("100"), QStringLiteral("F5")}));
        // Keys arrive in the order they were sent, so once this letter is in the text no F5 is
        // still waiting and the record can be judged.
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("y")}));
        QTRY_COMPARE_WITH_TIMEOUT(length(), before + 1, 120000);

        // The first check waits for one complete line, the second then demands that it is the only
        // one: a second start would add a second path.
        QTRY_VERIFY(readAll(record_).endsWith('\n'));
        QCOMPARE(readAll(record_), previewUrl() + '\n');
        // The preview is the page plus what is added to it, so a size at or below the page's would
        // mean a truncated file.
        QVERIFY(readAll(previewFile()).size() > qsizetype(largePage().size()));
    }

    // Once the browser is started, the program holds no more memory than before: the preview's
    // copy of the page is gone.
    void thePreviewsCopyIsNotKept()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer holds freed memory back: not measured");
#endif
        Form1->HPQT->replaceText(largePage());
        ::malloc_trim(0);
        // Measured after the page is in the editor and free heap memory has gone back to the
        // system. Otherwise memory freed earlier could be reused by the preview and hide its
        // growth.
        const std::int64_t before = memoryKb("VmRSS");

        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        QTRY_COMPARE(readAll(record_), previewUrl() + '\n');

        // Both readings are in kB, hence the factor 1024. The limit is a fifth of the page:
        // 30,000,000 / 5 = 6,000,000 bytes, far below the 30,000,000 that one kept copy would add.
        const std::int64_t grown = (memoryKb("VmRSS") - before) * 1024;
        QVERIFY2(grown < std::int64_t(largePage().size() / 5),
                 qPrintable(QStringLiteral("%1 MB more").arg(grown >> 20)));
    }

    void f5InADialogDoesNothing()
    {
        // Earlier tests leave a preview behind. Without removing it, its existence below would
        // prove nothing.
        QFile::remove(previewFile());
        Form1->Button5->click();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        QTest::keyClick(Form2->windowHandle(), Qt::Key_F5);
        QVERIFY(!QFile::exists(previewFile()));
        // Neither a preview nor an error box may appear, and the dialog has to keep the focus.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(Form2->isActiveWindow());
    }

    // The private folder and file: made as they should be, narrowed where wider, refused where
    // they are not the user's own or not what they seem.
    void thePreviewStaysPrivate_data()
    {
        // The state's words steer the test: it looks at whether the state starts with folder or
        // file and whether it ends in nobody, so a new row has to fit those patterns or be added
        // to the conditions.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("shown");
        QTest::newRow("folder missing") << QStringLiteral("missing") << true;
        QTest::newRow("folder open to all") << QStringLiteral("folder 0777") << true;
        QTest::newRow("file open to all") << QStringLiteral("file 0666") << true;
        QTest::newRow("folder of another user") << QStringLiteral("folder nobody") << false;
        QTest::newRow("file of another user") << QStringLiteral("file nobody") << false;
        QTest::newRow("folder a link") << QStringLiteral("folder link") << false;
        QTest::newRow("file a link") << QStringLiteral("file link") << false;
        QTest::newRow("file a folder") << QStringLiteral("file folder") << false;
        QTest::newRow("file a hard link") << QStringLiteral("file hard link") << false;
    }

    void thePreviewStaysPrivate()
    {
        QFETCH(QString, state);
        QFETCH(bool, shown);
        // Each row gets a fresh runtime folder, so no state carries over. The second folder is
        // where links lead, and it shows whether anything was written through them.
        QTemporaryDir runtime, elsewhere;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString folder = runtime.filePath(QStringLiteral("pagoro"));
        const QString file = folder + QStringLiteral("/Vorschau.html");
        QCOMPARE(previewFile(), file);
        // In these two states the folder's name has to be free: the program must create the folder
        // itself, or the link is to take its place.
        if (state != QLatin1String("missing") && state != QLatin1String("folder link"))
            QVERIFY(QDir().mkdir(folder));
        if (state == QLatin1String("folder 0777"))
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        // Only two states pass this condition, file 0666 and file nobody. The other file states
        // put something else under that name, so it has to stay free.
        if (state.startsWith(QLatin1String("file ")) && state != QLatin1String("file link") &&
            state != QLatin1String("file folder") && state != QLatin1String("file hard link"))
            writeAll(file, "alt");
        if (state == QLatin1String("file 0666"))
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
        if (state.endsWith(QLatin1String("nobody"))) {
            const QString theirs = state.startsWith(QLatin1String("folder")) ? folder : file;
            // Changing the owner needs root, so for an ordinary user the two rows with another
            // owner are skipped, not failed.
            if (::chown(QFile::encodeName(theirs).constData(), kNobody, kNobody) != 0)
                QSKIP("only root gives files away: files of another user not tested");
        }
        if (state == QLatin1String("folder link"))
            QVERIFY(QFile::link(elsewhere.path(), folder));
        // The target ziel doesn't exist. A program that followed the link would create it, and the
        // check for an empty folder at the end would fail.
        if (state == QLatin1String("file link"))
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("ziel")), file));
        if (state == QLatin1String("file folder"))
            QVERIFY(QDir().mkdir(file));
        // A hard link is a second name for the same file, so writing to the preview or narrowing
        // its mode would also change Arbeit.html. The mode 0644 is set explicitly so that a change
        // to 0600 can be seen whatever the umask.
        const QString linked = elsewhere.filePath(QStringLiteral("Arbeit.html"));
        if (state == QLatin1String("file hard link")) {
            writeAll(linked, "<p>Arbeit");
            QVERIFY(::chmod(QFile::encodeName(linked).constData(), 0644) == 0);
            QVERIFY(::link(QFile::encodeName(linked).constData(),
                           QFile::encodeName(file).constData()) == 0);
        }

        Form1->HPQT->replaceText("<p>neu");
        if (shown) {
            QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
            QTRY_COMPARE(readAll(record_), previewUrl() + '\n');
            QVERIFY(readAll(file).endsWith("<p>neu"));
            // The wide modes have to be narrowed even where folder or file existed before: 0777 to
            // 0700 and 0666 to 0600.
            QCOMPARE(modeOf(folder), mode_t(0700));
            QCOMPARE(modeOf(file), mode_t(0600));
        } else {
            // The box has to name the preview's full path, even where the folder is what was
            // refused.
            QCOMPARE(pressF5AndCatchTheBox().text,
                     QStringLiteral("Kann Datei %1 nicht erstellen.").arg(file));
            // A refused preview must not be shown either. A record that was never created reads as
            // empty and passes.
            QVERIFY(!readAll(record_).contains("Vorschau"));
            if (state == QLatin1String("file hard link")) {
                QCOMPARE(readAll(linked), QByteArray("<p>Arbeit"));
                QCOMPARE(modeOf(linked), mode_t(0644));
            } else {
                // For the two symbolic links this shows that nothing was created at their target.
                QVERIFY(QDir(elsewhere.path()).isEmpty());
            }
        }
    }

    void withoutARuntimeFolderThePreviewGoesToTheCache()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        // Qt derives this folder from XDG_CACHE_HOME, which initTestCase points into a temporary
        // folder. The next check makes sure of that before F5 writes anything there.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QVERIFY(cache.startsWith(cache_.path()));
        QCOMPARE(previewFile(), cache + QStringLiteral("/Vorschau.html"));
        Form1->HPQT->replaceText("<p>x");
        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        QTRY_COMPARE(readAll(record_), previewUrl() + '\n');
        // The preview lies directly in the cache folder here, with no further folder between, so
        // that folder itself has to be closed to others.
        QCOMPARE(modeOf(cache), mode_t(0700));
        QCOMPARE(modeOf(previewFile()), mode_t(0600));
    }

    // The editor's context menu: the entry heads it, with its key shown, above the editor's own
    // German entries, and shows the page as the key does.
    void theContextMenuEntryShowsThePage()
    {
        Form1->HPQT->replaceText("<p>Men\xfc");
        QMenu* shown = nullptr;
        // The menu runs its own event loop inside sendEvent below, so this test can only act on it
        // from a timer that fires in that loop.
        QTimer::singleShot(0, this, [&shown] {
            QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            // Set only once a menu is really open. If none appears, the check above returns from
            // the lambda, the pointer stays null and the QVERIFY after sendEvent fails.
            shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            const QList<QAction*> entries = shown->actions();
            QCOMPARE(entries.value(0), Form1->PreviewAction);
            QCOMPARE(entries.value(1), Form1->PageCheckAction);
            // The window's other entries follow it; a separator, then the editor's own.
            const auto separator = std::find_if(entries.begin(), entries.end(),
                                                [](QAction* a) { return a->isSeparator(); });
            // Both halves are needed before separator[1] is read: a separator has to exist, and an
            // entry has to follow it.
            QVERIFY(separator != entries.end() && separator + 1 != entries.end());
            QCOMPARE(separator[1]->text(), QStringLiteral("&Rückgängig"));
            // Down selects the first entry and Return triggers it. That also closes the menu,
            // which lets sendEvent return.
            QTest::keyClick(shown, Qt::Key_Down);
            QTest::keyClick(shown, Qt::Key_Return);
        });
        const QPoint inside = Form1->HPQT->viewport()->rect().center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, inside,
                                    Form1->HPQT->viewport()->mapToGlobal(inside));
        QApplication::sendEvent(Form1->HPQT->viewport(), &menuEvent);
        QVERIFY(shown);
        QCOMPARE(Form1->PreviewAction->text(), QStringLiteral("Im Browser ansehen"));
        QCOMPARE(Form1->PreviewAction->shortcut(), QKeySequence(Qt::Key_F5));
        // Qt can hide shortcuts in context menus depending on platform and style, so having the
        // shortcut doesn't yet mean that it is shown.
        QVERIFY(Form1->PreviewAction->isShortcutVisibleInContextMenu());
        QTRY_COMPARE(readAll(record_), previewUrl() + '\n');
        QVERIFY(readAll(previewFile()).endsWith("<p>Men\xfc"));
    }

    // What the browser makes of it: Chromium is given the address the browser was started with,
    // and the saved page's own. The picture lies beside the saved page, the process's current
    // directory is elsewhere, and a page script writes the pictures' widths (a missing one has
    // width 0) and the rendering mode into the page. The preview renders in the saved page's mode.
    void chromiumShowsThePageWithItsPictureAndUmlauts_data()
    {
        QTest::addColumn<QByteArray>("top");
        QTest::addColumn<QByteArray>("bottom");
        QTest::addColumn<QString>("mode");
        // The e is written as \x65 because a hex escape takes every hex digit that follows: \xdfe
        // would be read as one escape.
        const QByteArray title = "<title>Gr\xfc\xdf\x65</title>";
        // The modes are the values of document.compatMode: BackCompat is quirks mode, which a page
        // without a DOCTYPE gets, and CSS1Compat is standards mode.
        QTest::newRow("no DOCTYPE")
            << "<html>\r\n<head>" + title + "</head>\r\n<body>\r\n"
            << QByteArray("</body>\r\n</html>") << QStringLiteral("BackCompat");
        // This page has no head tag to put a base after, and any tag put before the DOCTYPE would
        // switch the page to quirks mode.
        QTest::newRow("DOCTYPE, no head")
            << "<!DOCTYPE html>\r\n<html lang=de>\r\n" + title + "\r\n<body>\r\n"
            << QByteArray("</body>\r\n</html>") << QStringLiteral("CSS1Compat");
        // A plain text search for the head tag would hit the comment. A base placed there is
        // ignored, and the picture's width would come out as 0.
        QTest::newRow("head in a comment at the top")
            << "<!-- <head> -->\r\n<!DOCTYPE html>\r\n<html>\r\n<head>" + title +
                   "</head>\r\n<body>\r\n"
            << QByteArray("</body>\r\n</html>") << QStringLiteral("CSS1Compat");
        // Here the first head tag in the text is part of a script's string, which must not be
        // taken for markup. There is no body tag either, so the closing part is empty.
        QTest::newRow("head in a script first")
            << "<!DOCTYPE html>\r\n<script>var s = '<head>';</script>\r\n" + title + "\r\n"
            << QByteArray() << QStringLiteral("CSS1Compat");
    }

    void chromiumShowsThePageWithItsPictureAndUmlauts()
    {
        QFETCH(QByteArray, top);
        QFETCH(QByteArray, bottom);
        QFETCH(QString, mode);
        QVERIFY2(!chromium_.isEmpty(), "chromium is not installed");
        QTemporaryDir pageFolder, current;
        // The length 43 is given because the data contains zero bytes, at the first of which the
        // constructor would otherwise stop.
        writeAll(pageFolder.filePath(QStringLiteral("bild.gif")),
                 QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04"
                            "\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                            "D\x01\x00;",
                            43));
        // The current folder holds no picture, so a preview that resolved addresses there would
        // report width 0 for bild.gif as well.
        const QString before = QDir::currentPath();
        QDir::setCurrent(current.path());
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        // The byte \x80 stands for the euro sign in Windows-1252, and the text check below expects
        // it as such. The second picture never exists, so the expected widths 1,0 show that the
        // script ran and that it tells a loaded picture from a missing one.
        Form1->HPQT->replaceText(
            (top +
             "<img id=da src=\"bild.gif\"><img id=weg src=\"fehlt.gif\">\r\n"
             "<p id=text>\xc4\xd6\xdc\xe4\xf6\xfc\xdf \x80</p><p id=breiten></p>"
             "<p id=modus></p>\r\n"
             "<script>onload = function () { document.getElementById('breiten').textContent "
             "= document.getElementById('da').naturalWidth + ',' + "
             "document.getElementById('weg').naturalWidth; "
             "document.getElementById('modus').textContent = document.compatMode; };"
             "</script>\r\n" +
             bottom)
                .toStdString());
        const QString saved = pageFolder.filePath(QStringLiteral("seite.html"));
        answers.expect(fileDialogAnswer(saved));
        Form1->Button3->click();
        QVERIFY(answers.allAnswered());

        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        QTRY_VERIFY(readAll(record_).endsWith('\n'));
        // The record holds a plain path with a newline. Trimmed and decoded it becomes a file
        // address, so Chromium opens exactly what the browser was given.
        const QString preview = renderedByChromium(
            QUrl::fromLocalFile(QFile::decodeName(readAll(record_).trimmed())).toString());
        const QString page = renderedByChromium(QUrl::fromLocalFile(saved).toString());
        // Returns the text of the paragraph with that id, or an empty string when there is none,
        // so a missing paragraph fails the comparison with an empty value.
        const auto element = [](const QString& dom, const QString& id) {
            return QRegularExpression(QStringLiteral("<p id=\"%1\">([^<]*)</p>").arg(id))
                .match(dom)
                .captured(1);
        };
        // The saved page is checked first: a failure here means that the test page or Chromium
        // isn't as assumed, one in the next line that the preview changed the mode.
        QCOMPARE(element(page, QStringLiteral("modus")), mode);
        QCOMPARE(element(preview, QStringLiteral("modus")), mode);
        QCOMPARE(element(page, QStringLiteral("breiten")), QStringLiteral("1,0"));
        QCOMPARE(element(preview, QStringLiteral("breiten")), QStringLiteral("1,0"));
        QCOMPARE(element(preview, QStringLiteral("text")), QStringLiteral("ÄÖÜäöüß €"));
        QVERIFY2(preview.contains(QStringLiteral("<title>Grüße</title>")), qPrintable(preview));
    }

private:
    // 30 MB of short lines.
    static const std::string& largePage()
    {
        // Built once and kept for the whole run, so memory tests don't count it as growth after
        // its first use. Each line has 32 bytes, which makes 937,500 lines and exactly 30,000,000
        // bytes.
        static const std::string page = [] {
            std::string text;
            while (text.size() < 30'000'000)
                text += "<p>Eine Zeile der gro\xdf\x65n Seite\r\n";
            return text;
        }();
        return page;
    }

    [[nodiscard]] bool xdotool(const QStringList& arguments) const
    {
        // A program that can't be started or crashes gives a negative result, so that counts as
        // failure just like a nonzero exit code.
        return QProcess::execute(xdotool_, arguments) == 0;
    }

    // A script that records its arguments, as a desktop entry in applications when that is
    // given, or plain at the path.
    static void makeProgram(const QString& applications, const QString& name, const QString& record,
                            const QByteArray& mimeTypes)
    {
        // The script goes beside the applications folder, not into it: for data/applications and
        // netzschau it is data/netzschau.
        const QString script =
            applications.isEmpty() ? name : QFileInfo(applications).dir().filePath(name);
        // Each start appends one line with all arguments joined by spaces, so the number of lines
        // is the number of starts.
        writeAll(script, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + QFile::encodeName(record) + "\n");
        // A newly written file isn't executable, and without this neither the desktop entry nor
        // the search in PATH could start it.
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ExeOther));
        if (applications.isEmpty())
            return;
        // The file's name has to match the one that mimeapps.list gives, such as
        // netzschau.desktop. %u is where the preview's address is put in.
        writeAll(applications + u'/' + name + QStringLiteral(".desktop"),
                 "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() +
                     "\nExec=" + QFile::encodeName(script) + " %u\nMimeType=" + mimeTypes + "\n");
    }

    // The page's DOM after its scripts ran, as headless Chromium dumps it.
    QString renderedByChromium(const QString& url)
    {
        // A fresh profile for each call keeps the two renderings apart from each other and from a
        // running Chromium.
        QTemporaryDir profile;
        QProcess chromium;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Chromium may be a script that calls system programs, and this process's own PATH leads
        // only to the private bin folder.
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        chromium.setProcessEnvironment(environment);
        chromium.start(chromium_,
                       {"--headless", "--no-sandbox", "--disable-gpu",
                        "--disable-background-networking", "--disable-component-update",
                        "--disable-sync", "--no-first-run", "--user-data-dir=" + profile.path(),
                        "--virtual-time-budget=5000", "--dump-dom", url});
        // A failure comes back as text and not as a failed check, so it appears in the caller's
        // comparison or message.
        if (!chromium.waitForFinished(90000) || chromium.exitCode() != 0)
            return QStringLiteral("Chromium failed: ") +
                   QString::fromLocal8Bit(chromium.readAllStandardError());
        return QString::fromUtf8(chromium.readAllStandardOutput());
    }

    ModalBox pressF5AndCatchTheBox()
    {
        ModalBox seen;
        answers.expect(readAndDismiss(seen));
        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        // QVERIFY contains a return without a value, which a function returning a ModalBox can't
        // have, so it stands in a lambda of its own. A failure is recorded, and the function still
        // returns what was seen.
        [&] { QVERIFY(answers.allAnswered()); }();
        return seen;
    }

    QByteArray baseOfNextPreview()
    {
        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        const QByteArray preview = readAll(previewFile());
        const qsizetype start = preview.indexOf("<base href=\"") + 12;
        return preview.mid(start, preview.indexOf('"', start) - start);
    }

    // Member folders last as long as the test object, so the scripts, records and configuration
    // stay in place for all tests and are removed at the end.
    QTemporaryDir desktop_, runtime_, cache_;
    QString chromium_, xdotool_, record_, editorRecord_;
    ModalAnswers answers;
};

QTEST_MAIN(TestPreview)
#include "tst_browserpreview.moc"
