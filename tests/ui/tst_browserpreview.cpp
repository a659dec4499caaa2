// SPDX-License-Identifier: GPL-3.0-or-later
// F5 through the real window: the preview file and the browser, which here is a stand-in
// xdg-open first in PATH that records the URL it is given.
#include "Application.h"
#include "BrowserPreview.h"
#include "Memo.h"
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

// Serves as both user and group in chown. It has to differ from the user running the tests, or the
// rows with foreign files would hand the file to its present owner and prove nothing.
constexpr uid_t kNobody = 65534;

// Gives an empty array for a file that is missing or cannot be opened, so callers can poll a file
// that another process has yet to create. A missing file and an empty one look the same here.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. A failing check leaves only this helper: the test is marked as
// failed, but its caller runs on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Uses lstat, so a link is judged itself and not by its target. The mask keeps the permission bits
// with setuid, setgid and sticky, so a stray special bit also fails a comparison with 0600 or
// 0700. A path that does not exist gives 0, which matches neither.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Asks for the path anew at each call because it follows XDG_RUNTIME_DIR, which some tests change.
// Call it only after the environment is set for the case at hand.
QString previewFile() { return QFile::decodeName(QByteArray::fromStdString(PreviewFilePath())); }

QByteArray previewUrl() { return QUrl::fromLocalFile(previewFile()).toEncoded(); }

} // namespace

class TestPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(bin_.isValid() && runtime_.isValid() && cache_.isValid());
        standIn_ = bin_.filePath(QStringLiteral("xdg-open"));
        record_ = bin_.filePath(QStringLiteral("opened"));
        makeStandIn("#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + QFile::encodeName(record_) + "\n");
        qputenv("PATH", QFile::encodeName(bin_.path()) + ':' + qgetenv("PATH"));
        // Keeps the fallback location inside a temporary folder, away from the cache of the user
        // who runs the tests.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
        QVERIFY(startWindows());
    }

    void cleanupTestCase() { DestroyForms(); }

    void init()
    {
        // Set again before each test, because one test points it at a folder of its own and
        // another removes it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        // The tests compare the whole record, so lines left from an earlier test would make them
        // fail.
        QFile::remove(record_);
        QVERIFY(backToTheMainWindow());
    }

    // First, while no file has been opened or saved.
    void f5ShowsThePageFromAnyControlOfTheMainWindow_data()
    {
        // Holds the object name of the control that has the focus when F5 is pressed. A button and
        // the editor handle keys differently, and F5 must get past both.
        QTest::addColumn<QString>("focus");
        QTest::newRow("button") << QStringLiteral("Button9");
        QTest::newRow("editor") << QStringLiteral("HPQT");
    }

    void f5ShowsThePageFromAnyControlOfTheMainWindow()
    {
        QFETCH(QString, focus);
        QTemporaryDir current;
        const QString before = QDir::currentPath();
        // With no file opened or saved yet, the page's folder is the process's current directory.
        // A fresh one makes sure that the expected folder cannot match by chance.
        QDir::setCurrent(current.path());
        // Runs also when a check fails and returns early. Being declared after the temporary
        // folder, it is destroyed first, so the process has left the folder before that is
        // deleted.
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        // The two bytes at the end are single-byte letters outside ASCII and not valid UTF-8, so a
        // conversion on the way to the file would show.
        Form1->HPQT->replaceText("<html><head><title>x</title></head>\xe4\x80");
        const std::string page = Form1->HPQT->text();
        Form1->findChild<QWidget*>(focus)->setFocus();

        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        QTRY_COMPARE(readAll(record_), previewUrl() + '\n');
        QVERIFY(!QApplication::activeModalWidget());
        // The expected bytes come from PreviewPage itself, so this checks what the window passes
        // to it, the editor's text and the current folder, and that the result reaches the file
        // unchanged. It does not check how PreviewPage builds the page.
        QCOMPARE(readAll(previewFile()),
                 QByteArray::fromStdString(
                     PreviewPage(page, QFile::encodeName(current.path()).toStdString())));
        QCOMPARE(modeOf(previewFile()), mode_t(0600));
        QCOMPARE(modeOf(runtime_.filePath(QStringLiteral("pagoro"))), mode_t(0700));
        // Whatever PreviewPage adds belongs to the preview file alone and must not appear in the
        // user's text.
        QCOMPARE(Form1->HPQT->text(), page);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    }

    void picturesResolveInTheFolderOfTheFileLastOpenedOrSaved()
    {
        QTemporaryDir saved, opened;
        // The space is only in the file name. The base names the folder, so the space must not
        // turn up there.
        const QString savedPage = saved.filePath(QStringLiteral("Meine Seite.html"));
        const QString openedPage = opened.filePath(QStringLiteral("alt.html"));
        writeAll(openedPage, "<p>alt");
        Form1->HPQT->replaceText("<p>neu");

        // The answer has to be waiting before the click, because the click brings up the file
        // dialog.
        answers.expect(fileDialogAnswer(savedPage));
        Form1->Button3->click();
        QVERIFY(answers.allAnswered());
        // The closing slash matters: without it a browser takes the last part of the path for a
        // file name and resolves pictures one folder too high.
        QCOMPARE(baseOfNextPreview(), "file://" + QFile::encodeName(saved.path()) + '/');

        answers.expect(fileDialogAnswer(openedPage));
        Form1->Button2->click();
        QVERIFY(answers.allAnswered());
        // The folder of the saved page was in force until now, so this shows that opening a file
        // replaces it.
        QCOMPARE(baseOfNextPreview(), "file://" + QFile::encodeName(opened.path()) + '/');
        // Neither opening nor previewing may write the added base back into the user's file.
        QCOMPARE(readAll(openedPage), QByteArray("<p>alt"));
    }

    void eachF5RewritesThePreview()
    {
        Form1->HPQT->replaceText("eins");
        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        Form1->HPQT->replaceText("zwei");
        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        // The file name stays the same, so both lines carry the same URL. Two lines are needed to
        // tell two starts from one.
        QTRY_COMPARE(readAll(record_), previewUrl() + '\n' + previewUrl() + '\n');
        // Only the end is compared, because the generated part of the page stands before the
        // user's text.
        QVERIFY(readAll(previewFile()).endsWith("zwei"));
    }

    void f5InADialogDoesNothing()
    {
        // Earlier tests leave a preview behind; without removing it the check below could not tell
        // an old file from a new one.
        QFile::remove(previewFile());
        Form1->Button5->click();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        QTest::keyClick(Form2->windowHandle(), Qt::Key_F5);
        // Can be checked at once: the preview is written while the key press is being handled,
        // which baseOfNextPreview relies on as well.
        QVERIFY(!QFile::exists(previewFile()));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(Form2->isActiveWindow());
    }

    // The private folder and file: made as they should be, narrowed where wider, refused where
    // they are not the user's own or not what they seem.
    void thePreviewStaysPrivate_data()
    {
        // The first word of a state names what is prepared, the folder or the file, and the second
        // how. The test body picks its steps by comparing these strings, so a new row needs a
        // matching step there.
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
    }

    void thePreviewStaysPrivate()
    {
        QFETCH(QString, state);
        QFETCH(bool, shown);
        QTemporaryDir runtime, elsewhere;
        // Each row gets its own runtime folder, so a folder, link or foreign file from one row
        // cannot affect the next.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString folder = runtime.filePath(QStringLiteral("pagoro"));
        const QString file = folder + QStringLiteral("/Vorschau.html");
        QCOMPARE(previewFile(), file);
        // In the row "missing" the program has to make the folder itself, and in "folder link" the
        // name must stay free for the link made below.
        if (state != QLatin1String("missing") && state != QLatin1String("folder link"))
            QVERIFY(QDir().mkdir(folder));
        // An explicit chmod is needed because the umask would narrow the mode given at creation.
        if (state == QLatin1String("folder 0777"))
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        // Leaves an ordinary file with old content for the rows "file 0666" and "file nobody". The
        // two excepted rows need the name for a link or a folder.
        if (state.startsWith(QLatin1String("file ")) && state != QLatin1String("file link") &&
            state != QLatin1String("file folder"))
            writeAll(file, "alt");
        if (state == QLatin1String("file 0666"))
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
        if (state.endsWith(QLatin1String("nobody"))) {
            const QString theirs = state.startsWith(QLatin1String("folder")) ? folder : file;
            // Giving a file away needs privileges, so without them the row is skipped and not
            // failed. In "file nobody" the folder stays the user's own, which leaves the file as
            // the only reason to refuse.
            if (::chown(QFile::encodeName(theirs).constData(), kNobody, kNobody) != 0)
                QSKIP("only root gives files away: files of another user not tested");
        }
        // The target exists and belongs to the user, so being a link is all that is wrong with the
        // folder.
        if (state == QLatin1String("folder link"))
            QVERIFY(QFile::link(elsewhere.path(), folder));
        // The link points to a file that does not exist. A program that followed it would create
        // "ziel", and the check for an empty folder at the end would notice.
        if (state == QLatin1String("file link"))
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("ziel")), file));
        if (state == QLatin1String("file folder"))
            QVERIFY(QDir().mkdir(file));

        Form1->HPQT->replaceText("<p>neu");
        if (shown) {
            QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
            QTRY_COMPARE(readAll(record_), previewUrl() + '\n');
            QVERIFY(readAll(file).endsWith("<p>neu"));
            // Both modes are checked in each accepted row, so 0777 must have become 0700 and 0666
            // must have become 0600, while a folder made afresh must start at 0700.
            QCOMPARE(modeOf(folder), mode_t(0700));
            QCOMPARE(modeOf(file), mode_t(0600));
        } else {
            // The message names the file even where the folder is at fault.
            QCOMPARE(pressF5AndCatchTheBox().text,
                     QStringLiteral("Kann Datei %1 nicht erstellen.").arg(file));
            QVERIFY(!readAll(record_).contains("Vorschau"));
            // Nothing may have been written through a link. In the rows without one this holds
            // trivially.
            QVERIFY(QDir(elsewhere.path()).isEmpty());
        }
    }

    void withoutARuntimeFolderThePreviewGoesToTheCache()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // Makes sure that the redirected cache is in use before anything is written, so the test
        // does not touch a real one.
        QVERIFY(cache.startsWith(cache_.path()));
        // Here the file lies directly in the application's cache folder, without the "pagoro"
        // folder used below the runtime folder.
        QCOMPARE(previewFile(), cache + QStringLiteral("/Vorschau.html"));
        Form1->HPQT->replaceText("<p>x");
        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        QTRY_COMPARE(readAll(record_), previewUrl() + '\n');
        QCOMPARE(modeOf(cache), mode_t(0700));
        QCOMPARE(modeOf(previewFile()), mode_t(0600));
    }

    // The editor's context menu: the entry heads it, with its key shown, above the editor's own
    // German entries, and shows the page as the key does.
    void theContextMenuEntryShowsThePage()
    {
        Form1->HPQT->replaceText("<p>Men\xfc");
        // Filled in by the timer and tested after the event, so it also tells whether the steps on
        // the menu ran at all.
        QMenu* shown = nullptr;
        // Has to be queued before the menu event is sent. The menu is expected to hold sendEvent
        // in its own event loop until it closes, and only this callback can work it meanwhile. A
        // failing check in here leaves the callback, not the test.
        QTimer::singleShot(0, this, [&shown] {
            QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            const QList<QAction*> entries = shown->actions();
            QCOMPARE(entries.value(0), Form1->PreviewAction);
            // The window's other entries follow it; a separator, then the editor's own.
            const auto separator = std::find_if(entries.begin(), entries.end(),
                                                [](QAction* a) { return a->isSeparator(); });
            QVERIFY(separator != entries.end() && separator + 1 != entries.end());
            QCOMPARE(separator[1]->text(), QStringLiteral("&Rückgängig"));
            // Down marks the first entry and Return triggers it. That also closes the menu, which
            // lets sendEvent return.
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
        QVERIFY(Form1->PreviewAction->isShortcutVisibleInContextMenu());
        QTRY_COMPARE(readAll(record_), previewUrl() + '\n');
        QVERIFY(readAll(previewFile()).endsWith("<p>Men\xfc"));
    }

    // What the browser makes of it: Chromium is given the URL the stand-in recorded. The picture
    // lies beside the saved page, the process's current directory is elsewhere, and a page script
    // writes the pictures' widths into the DOM; a missing picture has width 0.
    void chromiumShowsThePageWithItsPictureAndUmlauts()
    {
        QTemporaryDir pageFolder, current, profile;
        // The length is given because the data contains zero bytes, at which the string would
        // otherwise end. The literal is split before "D" because that letter is a hex digit and
        // would be read as part of the escape before it.
        writeAll(pageFolder.filePath(QStringLiteral("bild.gif")),
                 QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04"
                            "\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                            "D\x01\x00;",
                            43));
        const QString before = QDir::currentPath();
        QDir::setCurrent(current.path());
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        // The "e" in the title is written as \x65, since a plain e would be taken into the escape
        // \xdf before it.
        Form1->HPQT->replaceText(
            "<html>\r\n<head><title>Gr\xfc\xdf\x65</title></head>\r\n<body>\r\n"
            "<img id=da src=\"bild.gif\"><img id=weg src=\"fehlt.gif\">\r\n"
            "<p id=text>\xc4\xd6\xdc\xe4\xf6\xfc\xdf \x80</p><p id=breiten></p>\r\n"
            "<script>onload = function () { document.getElementById('breiten').textContent = "
            "document.getElementById('da').naturalWidth + ',' + "
            "document.getElementById('weg').naturalWidth; };</script>\r\n</body>\r\n</html>");
        // Saving beside the picture makes that folder the page's base, so "bild.gif" can be found
        // although the preview file lies elsewhere.
        answers.expect(fileDialogAnswer(pageFolder.filePath(QStringLiteral("seite.html"))));
        Form1->Button3->click();
        QVERIFY(answers.allAnswered());

        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        QTRY_VERIFY(readAll(record_).endsWith('\n'));
        QProcess chromium;
        chromium.start("chromium",
                       {"--headless", "--no-sandbox", "--disable-gpu",
                        "--disable-background-networking", "--disable-component-update",
                        "--disable-sync", "--no-first-run", "--user-data-dir=" + profile.path(),
                        "--virtual-time-budget=5000", "--dump-dom",
                        QString::fromUtf8(readAll(record_).trimmed())});
        QVERIFY(chromium.waitForFinished(90000));
        QCOMPARE(chromium.exitCode(), 0);
        const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
        // Looks for the quoted form of the attribute, because the DOM is dumped with quotes
        // although the page is written without them. No match gives an empty string, which fails
        // the comparisons.
        const auto element = [&dom](const QString& id) {
            return QRegularExpression(QStringLiteral("<p id=\"%1\">([^<]*)</p>").arg(id))
                .match(dom)
                .captured(1);
        };
        // The picture is one pixel wide, so "1" shows that it was found and "0" that the missing
        // one was not.
        QCOMPARE(element(QStringLiteral("breiten")), QStringLiteral("1,0"));
        QCOMPARE(element(QStringLiteral("text")), QStringLiteral("ÄÖÜäöüß €"));
        QVERIFY2(dom.contains(QStringLiteral("<title>Grüße</title>")), qPrintable(dom));
    }

    // Qt reports only a browser that cannot be started, not one that ends with an error. Last:
    // the stand-in stays broken.
    void aBrowserThatCannotStartShowsTheErrorBox()
    {
        // The script exists and may be executed, but its interpreter does not exist, so the system
        // refuses to start it.
        makeStandIn("#!/nonexistent/sh\n");
        Form1->HPQT->replaceText("<p>bleibt");
        Form1->Button9->setFocus();
        const ModalBox box = pressF5AndCatchTheBox();
        QCOMPARE(box.text, QStringLiteral("Kann Browser nicht starten."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(Form1->HPQT->text(), std::string("<p>bleibt"));
        // Without an active window there is no focus widget, so the focus can be compared only
        // once the main window is active again.
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(QApplication::focusWidget(), Form1->Button9);
    }

private:
    // The execute permission is set after writing, as a newly created file does not have it.
    // Calling this again replaces the script in place, and PATH needs no change.
    void makeStandIn(const QByteArray& script)
    {
        writeAll(standIn_, script);
        QVERIFY(QFile::setPermissions(standIn_, QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ExeOther));
    }

    // The answer is registered first because the key press itself brings up the box. Only for
    // tests that expect one: without a box the check for answered dialogs fails.
    ModalBox pressF5AndCatchTheBox()
    {
        ModalBox seen;
        answers.expect(readAndDismiss(seen));
        QTest::keyClick(Form1->windowHandle(), Qt::Key_F5);
        // QVERIFY returns without a value, which a function returning a ModalBox cannot do, so it
        // sits in a lambda of its own.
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

    // These folders are deleted with the test object, after cleanupTestCase has destroyed the
    // windows.
    QTemporaryDir bin_, runtime_, cache_;
    QString standIn_, record_;
    ModalAnswers answers;
};

QTEST_MAIN(TestPreview)
#include "tst_browserpreview.moc"
