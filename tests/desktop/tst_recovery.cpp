// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "ChangingFile.h"
#include "Clipboard.h"
#include "CodePage.h"
#include "DocumentFile.h"
#include "PageKeeper.h"
#include "PlainMemo.h"
#include "Unit3.h"
#include "Unit4.h"
#include "WindowTest.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pagoro;

namespace {

const QByteArray kTyped = "<p>Entwurf \xe4\xfc\x80";
const QByteArray kLoaded = "<html>\r\n<p>geladen\r\n";
const QByteArray kOther = "<p>eine andere Seite\r\n";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Standard error goes to a file while it lives.
class CapturedErrors {
public:
    CapturedErrors() : saved_(::dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        const QByteArray name = QFile::encodeName(dir_.filePath(QStringLiteral("stderr")));
        std::FILE* file = std::fopen(name.constData(), "w");
        ::dup2(::fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
    ~CapturedErrors() { restore(); }
    QByteArray text()
    {
        restore();
        return readFile(dir_.filePath(QStringLiteral("stderr")));
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    QTemporaryDir dir_;
    int saved_;
};

// A file dialog that offers an existing file selects it once its folder is listed, in the
// background, and that selection wins over a name typed before: it is cleared, as a click beside
// the files would, just before the name is typed.
ModalAnswers::Answer typedPathAnswer(const QString& path)
{
    return [path](QWidget* modal) {
        auto* list = modal->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(list);
        list->clearSelection();
        fileDialogAnswer(path)(modal);
    };
}

// What the program has allocated and not freed.
std::size_t heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A slow recovery folder: while held, every write into a file of the folder waits.
struct HeldWrites {
    std::mutex mutex;
    std::condition_variable released;
    std::string folder;
    bool held = false;
    std::atomic<bool> on{false}; // read by every write of the process, unlocked
    std::atomic<int> waiting{0};

    void hold(const QString& path)
    {
        const std::lock_guard lock(mutex);
        folder = QFile::encodeName(path).toStdString() + '/';
        held = true;
        on = true;
    }
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            held = false;
            on = false;
        }
        released.notify_all();
    }
    void waitIfIn(int fd)
    {
        char link[4096];
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = ::readlink(proc.c_str(), link, sizeof link);
        std::unique_lock lock(mutex);
        if (length <= 0 || !std::string_view(link, std::size_t(length)).starts_with(folder))
            return;
        ++waiting;
        released.wait(lock, [this] { return !held; });
        --waiting;
    }
} heldWrites;

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    if (heldWrites.on)
        heldWrites.waitIfIn(fd);
    return real(fd, data, size);
}

// The recovery folder, seen through the real windows: what the buttons and the ends of the
// program leave there, and that the user meets no new box, question or focus.
class TestRecovery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(state.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        // No regular snapshot while a test runs; the pause after a change is short, so that a
        // test of it passes only through it.
        qputenv("PAGORO_RECOVERY_INTERVAL_MS", "3600000");
        qputenv("PAGORO_RECOVERY_PAUSE_MS", "200");
        // Modes come from the program, not from a kind umask.
        ::umask(0);
        QVERIFY(startWindows());
        keeper = Form1->findChild<PageKeeper*>();
        QVERIFY(keeper);
        writeFile(dir.filePath(QStringLiteral("geladen.html")), kLoaded);
    }

    void cleanupTestCase() { DestroyForms(); }

    void init()
    {
        QVERIFY(backToTheMainWindow());
        keeper->Flush();
        for (const QString& name : keptFiles())
            QVERIFY(QFile::remove(folder() + u'/' + name));
    }

    void theFolderIsPrivateAndInTheXdgStateFolder()
    {
        QCOMPARE(keeper->folder(), state.path() + QStringLiteral("/pagoro/Wiederherstellung"));
        QCOMPARE(modeOf(folder()), mode_t(0700));
        QCOMPARE(modeOf(state.path() + QStringLiteral("/pagoro")), mode_t(0700));
    }

    void pagesThatGoAreKeptOnlyWhenUnsaved_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("kept");
        const QByteArray none;
        // A failed "Öffnen" keeps the page first, as any command that could replace it: the file
        // then follows the page that stays, as a snapshot would.
        const char* actions[] = {"Neu", "Öffnen", "Öffnen fehlgeschlagen", "Ende", "Schließfeld"};
        for (const char* action : actions) {
            const auto row = [&](const char* page, const QByteArray& kept) {
                QTest::addRow("%s, %s", page, action)
                    << QString::fromUtf8(page) << QString::fromUtf8(action) << kept;
            };
            row("getippt", kTyped);
            row("geladen und getippt", kLoaded + kTyped);
            row("gespeichert", none);
            row("geladen", none);
            row("leer", none);
        }
    }

    void pagesThatGoAreKeptOnlyWhenUnsaved()
    {
        QFETCH(QString, page);
        QFETCH(QString, action);
        QFETCH(QByteArray, kept);

        if (page.startsWith(QStringLiteral("geladen")))
            open(dir.filePath(QStringLiteral("geladen.html")));
        if (page.contains(QStringLiteral("getippt")))
            typeIntoPage(kTyped);
        if (page == QStringLiteral("gespeichert")) {
            typeIntoPage(kTyped);
            save(dir.filePath(QStringLiteral("gespeichert.html")));
        }
        const std::string before = Form1->HPQT->text();

        if (action == QStringLiteral("Neu")) {
            pressOn(Form1->Button1);
            QCOMPARE(Form1->HPQT->text(), std::string());
        } else if (action == QStringLiteral("Öffnen")) {
            const QString other = dir.filePath(QStringLiteral("andere.html"));
            writeFile(other, kOther);
            answers.expect(typedPathAnswer(other));
            pressOn(Form1->Button2);
            QVERIFY(QFile::remove(other));
            QCOMPARE(QByteArray::fromStdString(Form1->HPQT->text()), kOther);
        } else if (action == QStringLiteral("Öffnen fehlgeschlagen")) {
            const QString missing = dir.filePath(QStringLiteral("fehlt.html"));
            answers.expect(typedPathAnswer(missing));
            ModalBox box;
            answers.expect(readAndDismiss(box));
            pressOn(Form1->Button2);
            QCOMPARE(box.text, QStringLiteral("Kann Datei %1 nicht öffnen.").arg(missing));
            QCOMPARE(Form1->HPQT->text(), before);
        } else {
            endTheProgram(action == QStringLiteral("Ende"));
        }
        QVERIFY(answers.allAnswered());
        QVERIFY(!QApplication::activeModalWidget());

        keeper->Flush();
        const QStringList files = keptFiles();
        if (kept.isEmpty()) {
            QCOMPARE(files, QStringList());
            return;
        }
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.html$)"))
                    .match(files.constFirst())
                    .hasMatch());
        const QString file = folder() + u'/' + files.constFirst();
        QCOMPARE(readFile(file), kept);
        QCOMPARE(modeOf(file), mode_t(0600));
    }

    // A snapshot follows the page to its end: it goes when the page is saved and stays, with the
    // last text, when the page is cleared.
    void aRunningFileFollowsThePage()
    {
        typeIntoPage("<p>eins");
        keeper->KeepNow();
        keeper->Flush();
        QCOMPARE(keptFiles().size(), 1);
        const QString file = folder() + u'/' + keptFiles().constFirst();
        QCOMPARE(readFile(file), QByteArray("<p>eins"));
        QCOMPARE(modeOf(file), mode_t(0600));

        typeIntoPage(" zwei");
        keeper->KeepNow();
        pressOn(Form1->Button1);
        keeper->Flush();
        QCOMPARE(keptFiles(), QStringList{QFileInfo(file).fileName()});
        QCOMPARE(readFile(file), QByteArray("<p>eins zwei"));
        QCOMPARE(modeOf(file), mode_t(0600));

        typeIntoPage("<p>drei");
        keeper->KeepNow();
        keeper->Flush();
        QCOMPARE(keptFiles().size(), 2);
        typeIntoPage(" vier");
        save(dir.filePath(QStringLiteral("gespeichert.html")));
        keeper->Flush();
        QCOMPARE(keptFiles(), QStringList{QFileInfo(file).fileName()});
    }

    // The same second gives the next page a numbered name.
    void pagesKeptInOneSecondGetNumberedNames()
    {
        for (const char* text : {"<p>a", "<p>b", "<p>c"}) {
            typeIntoPage(text);
            pressOn(Form1->Button1);
        }
        keeper->Flush();
        QStringList files = keptFiles();
        QCOMPARE(files.size(), 3);
        QSet<QByteArray> texts;
        for (const QString& name : files)
            texts.insert(readFile(folder() + u'/' + name));
        QCOMPARE(texts, (QSet<QByteArray>{"<p>a", "<p>b", "<p>c"}));
        // Unless the seconds changed between the clicks, the names are a stamp and its numbers.
        const QString stamp = files.constFirst().left(19);
        if (std::all_of(files.begin(), files.end(),
                        [&](const QString& f) { return f.startsWith(stamp); })) {
            QCOMPARE(files, (QStringList{stamp + QStringLiteral(" (2).html"),
                                         stamp + QStringLiteral(" (3).html"),
                                         stamp + QStringLiteral(".html")}));
        }
    }

    void bothFileDialogsShowTheFolderBesideHome()
    {
        for (QPushButton* button : {static_cast<QPushButton*>(Form1->Button2),
                                    static_cast<QPushButton*>(Form1->Button3)}) {
            QList<QUrl> places;
            answers.expect([&places](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog);
                places = dialog->sidebarUrls();
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            button->click();
            QVERIFY(answers.allAnswered());
            QVERIFY(places.contains(QUrl::fromLocalFile(QDir::homePath())));
            QVERIFY(places.contains(QUrl::fromLocalFile(folder())));
        }
    }

    // Every change of the page, not only typed keys, is kept once the changes pause: changes
    // through the context menu, the middle click and a drop go to the editor's viewport.
    void everyKindOfChangeIsKeptAfterThePause_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("Einfügen") << "Einfügen" << QByteArray("<p>eins zwei<b>neu</b>");
        QTest::newRow("Ausschneiden") << "Ausschneiden" << QByteArray("<p>eins");
        QTest::newRow("Rückgängig") << "Rückgängig" << QByteArray("<p>eins");
        QTest::newRow("Mittelklick") << "Mittelklick" << QByteArray("<p>eins zwei<i>neu</i>");
        QTest::newRow("Ablegen") << "Ablegen" << QByteArray("<p>eins zwei<u>neu</u>");
    }

    void everyKindOfChangeIsKeptAfterThePause()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, kept);
        Form1->Document().SetText("<p>eins");
        Form1->Document().AppendRaw(" zwei"); // a step of its own to undo
        keeper->KeepNow();
        keeper->Flush();
        QCOMPARE(keptText(), QByteArray("<p>eins zwei"));

        Memo* memo = Form1->HPQT;
        QWidget* viewport = memo->viewport();
        const long end = memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        const QPoint atEnd(
            int(memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, end)) + 1,
            int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, end)) + 4);
        if (change == QStringLiteral("Mittelklick")) {
            QVERIFY(QGuiApplication::clipboard()->supportsSelection());
            putOnClipboard(QStringLiteral("<i>neu</i>"), QClipboard::Selection);
            QTest::mouseClick(viewport, Qt::MiddleButton, {}, atEnd);
        } else if (change == QStringLiteral("Ablegen")) {
            QMimeData data;
            data.setText(QStringLiteral("<u>neu</u>"));
            const Qt::DropActions actions = Qt::CopyAction;
            QDragEnterEvent enter(atEnd, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            QDragMoveEvent move(atEnd, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            QDropEvent drop(atEnd, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &drop);
        } else {
            putOnClipboard(QStringLiteral("<b>neu</b>"));
            memo->SendScintilla(QsciScintillaBase::SCI_SETSEL, end - 5, end);
            if (change == QStringLiteral("Einfügen"))
                memo->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, end);
            chooseFromTheContextMenu(change);
        }
        QTRY_COMPARE_WITH_TIMEOUT(keptText(), kept, 10000);
        QCOMPARE(QByteArray::fromStdString(memo->text()), kept);
    }

    // A composer's text that has not been accepted since its last change is kept at the end, in a
    // file named after its window; an accepted text is not kept again.
    void composedTextsAreKeptAtTheEnd()
    {
        const auto clearComposers = qScopeGuard([] {
            Form3->Composed().Clear();
            Form4->Memo1->clear();
        });
        for (auto [window, memo, typed] :
             {std::tuple<Form*, QWidget*, const char*>{Form3, Form3->Memo1, "Absatz"},
              std::tuple<Form*, QWidget*, const char*>{Form4, Form4->Memo1, "fett"}}) {
            ShowDialog(window);
            QVERIFY(activate(window));
            memo->setFocus();
            QTest::keyClicks(memo, QString::fromLatin1(typed));
        }
        endTheProgram(true);
        keeper->Flush();
        QStringList files = keptFiles();
        QCOMPARE(files.size(), 2);
        const QRegularExpression named(
            QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d-\d\d-\d\d (.+)\.html$)"));
        QMap<QString, QByteArray> kept;
        for (const QString& file : files) {
            const QRegularExpressionMatch match = named.match(file);
            QVERIFY2(match.hasMatch(), qPrintable(file));
            kept.insert(match.captured(1), readFile(folder() + u'/' + file));
            QCOMPARE(modeOf(folder() + u'/' + file), mode_t(0600));
            QVERIFY(QFile::remove(folder() + u'/' + file));
        }
        QCOMPARE(kept, (QMap<QString, QByteArray>{{"Text", "Absatz"}, {"Fett-Kursiv", "fett"}}));

        // Accepted, both texts are in the page, which alone is kept.
        ShowDialog(Form4);
        QVERIFY(activate(Form4));
        QTest::mouseClick(Form4->Button2, Qt::LeftButton);
        ShowDialog(Form3);
        QVERIFY(activate(Form3));
        QTest::mouseClick(Form3->Button2, Qt::LeftButton);
        QVERIFY(activate(Form1));
        endTheProgram(true);
        keeper->Flush();
        files = keptFiles();
        QCOMPARE(files.size(), 1);
        QVERIFY2(named.match(files.constFirst()).captured(1).isEmpty(),
                 qPrintable(files.constFirst()));
        QVERIFY(readFile(folder() + u'/' + files.constFirst()).contains("Absatz"));
    }

    // A full disk under the folder: "Neu" leaves the page and says why; given again with the page
    // unchanged, it goes ahead. Standard error says so once.
    void aFullDiskKeepsThePageUntilTheUserHasBeenTold()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a small disk needs root");
        const QByteArray where = QFile::encodeName(folder());
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=16k,mode=0700") != 0)
            QSKIP("cannot mount a tmpfs here");
        const auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });

        CapturedErrors errors;
        for (int page = 0; page < 2; ++page) {
            const std::string text(64 * 1024, char('a' + page));
            Form1->Document().SetText(text);
            ModalBox box;
            answers.expect(readAndDismiss(box));
            pressOn(Form1->Button1);
            QVERIFY(answers.allAnswered());
            QCOMPARE(box.text, QStringLiteral("Seite konnte nicht gesichert werden: kein Platz."));
            QCOMPARE(Form1->HPQT->text(), text);
            pressOn(Form1->Button1);
            QVERIFY(!QApplication::activeModalWidget());
            QCOMPARE(Form1->HPQT->text(), std::string());
            keeper->Flush();
        }
        QCOMPARE(keptFiles(), QStringList());
        const QByteArray said = errors.text();
        QCOMPARE(said.count('\n'), 1);
        QVERIFY2(said.startsWith("pagoro: "), said.constData());
    }

    // "Öffnen" on a file that another program changes while it is read, and that then cannot be
    // read: the page is emptied and the error told, and the unsaved page from before stays kept
    // in its file while what is typed next is kept in another.
    void aPageEmptiedByAFailedOpenLeavesTheOneBeforeKept()
    {
        typeIntoPage(kTyped);
        const QString path = dir.filePath(QStringLiteral("wechselnd.html"));
        writeFile(path, kLoaded);
        const auto follow = ChangingFile::Follow(path, [&](int, off_t) {
            writeFile(path, kOther);
            changing.failing = true;
        });
        answers.expect(typedPathAnswer(path));
        ModalBox box;
        answers.expect(readAndDismiss(box));
        pressOn(Form1->Button2);
        QVERIFY(answers.allAnswered());
        QCOMPARE(box.text, QStringLiteral("Kann Datei %1 nicht öffnen.").arg(path));
        QCOMPARE(Form1->HPQT->text(), std::string());

        typeIntoPage("<p>neu");
        keeper->KeepNow();
        keeper->Flush();
        QStringList kept;
        for (const QString& name : keptFiles())
            kept.append(QString::fromLatin1(readFile(folder() + u'/' + name)));
        kept.sort();
        QCOMPARE(kept, (QStringList{QString::fromLatin1(kTyped), QStringLiteral("<p>neu")}));
    }

    // A snapshot of a large page goes to a slow folder a little at a time: beside the page, the
    // program holds a small part of it while the folder takes it. The window still answers, and
    // a change while the snapshot is under way is kept whole once the folder answers again.
    void aSlowFolderGetsTheSnapshotALittleAtATime()
    {
        std::string page;
        const std::string line = "<p>Gr\xf6\xdf"
                                 "e und \x80 \xdc"
                                 "bersicht";
        while (page.size() < 16'000'000) {
            page += line;
            page.append(120 - line.size(), 'x');
            page += "</p>\r\n";
        }
        Form1->Document().SetText(page);
        typeIntoPage("a");
        page += 'a';
        QTRY_COMPARE(Form1->HPQT->text().size(), page.size()); // and the bytes read let go
        QCoreApplication::processEvents();
        const std::size_t before = heapInUse();

        heldWrites.hold(folder());
        const auto release = qScopeGuard([] { heldWrites.release(); });
        keeper->KeepNow();
        QTRY_VERIFY(heldWrites.waiting > 0);
        QCoreApplication::processEvents();
        const double held = double(heapInUse()) - double(before);
        QVERIFY2(held < double(page.size()) / 8, qPrintable(QString::number(held)));

        typeIntoPage("b");
        page += 'b';
        heldWrites.release();
        QTRY_VERIFY_WITH_TIMEOUT(keptText() == QByteArray::fromStdString(page), 20000);
        Form1->Document().Clear();
    }

    // Each key drops the snapshot in slices under way; the next one then takes the page whole, so
    // that typing that never pauses long enough is still kept.
    void typingThatGoesOnIsStillKept()
    {
        std::string page(4'000'000, 'x');
        Form1->Document().SetText(page);
        heldWrites.hold(folder());
        const auto release = qScopeGuard([] { heldWrites.release(); });
        typeIntoPage("a");
        page += 'a';
        keeper->KeepNow();
        QTRY_VERIFY(heldWrites.waiting > 0);
        typeIntoPage("b");
        page += 'b';
        keeper->KeepNow();
        const std::string kept = page;
        typeIntoPage("c");

        heldWrites.release();
        keeper->Flush();
        QCOMPARE(keptText(), QByteArray::fromStdString(kept));
        Form1->Document().Clear();
    }

    // A kept page that is opened keeps its file as the page's own: written again on its changes,
    // left as it is by "Neu", "Öffnen" and the end, and gone once its text is saved elsewhere.
    void anOpenedKeptPageKeepsItsFile_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("action");
        for (const char* action : {"Neu", "Öffnen", "Ende", "Speichern"}) {
            QTest::addRow("%s", action) << false << QString::fromUtf8(action);
            QTest::addRow("geändert, %s", action) << true << QString::fromUtf8(action);
        }
    }

    void anOpenedKeptPageKeepsItsFile()
    {
        QFETCH(bool, edited);
        QFETCH(QString, action);
        const QString name = QStringLiteral("2026-12-01 10-00-00.html");
        const QString file = folder() + u'/' + name;
        writeFile(file, "<p>alt");
        answers.expect(typedPathAnswer(file));
        pressOn(Form1->Button2);
        QVERIFY(answers.allAnswered());
        keeper->Flush();
        QVERIFY(lockText().contains(name.toUtf8() + '\n'));
        QByteArray text = "<p>alt";
        if (edited) {
            typeIntoPage(" neu");
            text += " neu";
            QTRY_COMPARE(readFile(file), text);
            QCOMPARE(keptFiles(), QStringList{name});
        }

        if (action == QStringLiteral("Neu")) {
            pressOn(Form1->Button1);
        } else if (action == QStringLiteral("Öffnen")) {
            answers.expect(typedPathAnswer(dir.filePath(QStringLiteral("geladen.html"))));
            pressOn(Form1->Button2);
        } else if (action == QStringLiteral("Ende")) {
            endTheProgram(true);
        } else {
            save(dir.filePath(QStringLiteral("gespeichert.html")));
        }
        QVERIFY(answers.allAnswered());
        keeper->Flush();
        if (action == QStringLiteral("Speichern")) {
            QCOMPARE(keptFiles(), QStringList());
            return;
        }
        QCOMPARE(keptFiles(), QStringList{name});
        QCOMPARE(readFile(file), text);
    }

private:
    QString folder() const { return keeper->folder(); }

    QByteArray lockText() const
    {
        QByteArray text;
        for (const QString& lock : QDir(folder()).entryList({QStringLiteral(".pagoro-*.lock")},
                                                            QDir::Files | QDir::Hidden))
            text += readFile(folder() + u'/' + lock);
        return text;
    }

    QByteArray keptText() const
    {
        const QStringList files = keptFiles();
        return files.size() == 1 ? readFile(folder() + u'/' + files.constFirst()) : QByteArray();
    }

    // Clicks the entry of the page editor's context menu.
    static void chooseFromTheContextMenu(const QString& entry)
    {
        bool chosen = false;
        QTimer::singleShot(0, Form1, [&] {
            QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            for (QAction* action : menu->actions())
                if (QString(action->text()).remove(u'&') == entry && action->isEnabled()) {
                    QTest::mouseClick(menu, Qt::LeftButton, {},
                                      menu->actionGeometry(action).center());
                    chosen = true;
                }
            if (!chosen)
                menu->close();
        });
        QWidget* viewport = Form1->HPQT->viewport();
        const QPoint inside = viewport->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, viewport->mapToGlobal(inside));
        QApplication::sendEvent(viewport, &event);
        QVERIFY2(chosen, qPrintable(entry));
    }

    // Every file but the program's lock file.
    QStringList keptFiles() const
    {
        QStringList files = QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        files.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".lock")); });
        return files;
    }

    // A clicked button keeps the window's focus, as it does without any keeping. (Without a
    // window manager, nobody activates the window again after a dialog.)
    void pressOn(QPushButton* button)
    {
        button->setFocus(Qt::TabFocusReason);
        button->click();
        QCOMPARE(Form1->focusWidget(), button);
        QVERIFY(activate(Form1));
    }

    // What "Öffnen" does once its dialog is answered.
    void open(const QString& path)
    {
        const std::string name = QFile::encodeName(path).toStdString();
        keeper->Replace(name, [&] { LoadDocument(Form1->Document(), name); });
    }

    void save(const QString& path)
    {
        answers.expect(typedPathAnswer(path));
        pressOn(Form1->Button3);
        QVERIFY(answers.allAnswered());
        QCOMPARE(readFile(path), QByteArray::fromStdString(Form1->HPQT->text()));
    }

    // Ends the event loop through "Ende" or the close box, as the program's own loop ends.
    static void endTheProgram(bool byEnde)
    {
        QTimer::singleShot(0, Form1, [byEnde] {
            if (byEnde) {
                Form1->Button4->setFocus(Qt::TabFocusReason);
                QTest::keyClick(Form1->Button4, Qt::Key_Space);
            } else {
                Form1->close();
            }
        });
        // Stopped once the loop has ended: fired later, it would end the next dialog's loop at once
        // and every one after it until the next exec().
        QTimer notEnded;
        notEnded.setSingleShot(true);
        QObject::connect(&notEnded, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        notEnded.start(5000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(Form1->isVisible());
    }

    QTemporaryDir state;
    QTemporaryDir dir;
    PageKeeper* keeper = nullptr;
    ModalAnswers answers;
};

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
