// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppError.h"
#include "Folder.h"
#include "LineEdit.h"
#include "ListClicks.h"
#include "PictureChooser.h"
#include "Volumes.h"
#include "Wildcard.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pagoro;

namespace {

// The four controls of a chooser in a window of their own, started in the given folder.
class ChooserWindow : public QWidget {
public:
    // Encodes the name and hands over to the constructor below, which also takes names that are
    // not valid in the file system encoding.
    explicit ChooserWindow(const QString& folder) : ChooserWindow(QFile::encodeName(folder)) {}

    explicit ChooserWindow(const QByteArray& folder)
    {
        drives->setGeometry(0, 0, 300, 22);
        folders->setGeometry(0, 24, 300, 200);
        files->setGeometry(0, 226, 300, 200);
        name->setGeometry(310, 0, 150, 22);
        // The chooser is given no folder; it starts in the process's current directory, so this
        // has to come before it is built. A failure aborts the run, as the tests would otherwise
        // work on some other folder. The directory stays changed after the window is gone.
        if (chdir(folder.constData()) != 0)
            qFatal("cannot enter %s", folder.constData());
        chooser = new PictureChooser(drives, folders, files, name, this);
        resize(470, 430);
    }

    // Focus and key tests need this: QApplication::focusWidget() is null while no window of the
    // program is active. Returns false if the window does not become active in time.
    bool showActive()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    // These initialisers run before the constructor's body, so the controls exist when the chooser
    // is built on them. As children of the window they are deleted with it.
    QComboBox* drives = new QComboBox(this);
    QListWidget* folders = new QListWidget(this);
    QListWidget* files = new QListWidget(this);
    LineEdit* name = new LineEdit({}, this);
    PictureChooser* chooser = nullptr;
};

// Closes every error box that comes up while it lives, keeping the last text, so that a failure
// the test does not expect ends in a comparison rather than in a box nobody answers.
class ErrorBoxes : public QObject {
public:
    ErrorBoxes()
    {
        // A modal box runs its own event loop inside the call that opened it, so the test cannot
        // go on to close it. The timer still fires in that loop, and reject() ends it, which lets
        // the blocked call return.
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->reject();
            }
        });
        poll_.start(20);
    }

    // Stays empty while no box has come up; a later box overwrites the text of an earlier one.
    QString shown;

private:
    QTimer poll_;
};

// The process's current directory, byte for byte.
QByteArray workingDirectory()
{
    // Compared as bytes, since a QString could not tell how an undecodable name is really spelt.
    // The result is empty if getcwd() fails, and QByteArray copies the path out of the local
    // buffer.
    char path[4096];
    return getcwd(path, sizeof path) ? QByteArray(path) : QByteArray();
}

} // namespace

// The tests share one folder tree, built once in initTestCase(), and each opens its own window on
// it, which cleanup() deletes. Several compare complete listings of root_, so a test that adds an
// entry there has to remove it again.
class TestPictureChooser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(base_.isValid());
        // The current directory is reported with symbolic links resolved, so root_ must be
        // resolved as well or the comparisons would fail where the temporary folder is reached
        // through a link. The subfolder gives the last level a fixed name to click.
        root_ = QDir(base_.path()).canonicalPath() + QStringLiteral("/pictures");
        QDir dir;
        // A folder whose name fits the picture mask: it has to appear among the folders and not
        // among the files. mkpath() creates root_ along the way.
        QVERIFY(dir.mkpath(root_ + QStringLiteral("/g.jpg")));
        QVERIFY(dir.mkpath(root_ + QStringLiteral("/sub/deeper")));
        QVERIFY(dir.mkpath(root_ + QStringLiteral("/.hidden")));
        QVERIFY(dir.mkpath(root_ + QStringLiteral("/Alpha")));
        // Mixed case tries the mask and the sorting, d.png falls outside the mask, and .e.jpg is
        // hidden.
        for (const char* name : {"b.JPG", "a.gif", "C.jpg", "d.png", ".e.jpg", "f.gif",
                                 "sub/inner.gif", "sub/deeper/x.jpg"})
            touch(root_ + u'/' + QLatin1String(name));
        // Read-only for everyone, yet it still has to be listed.
        QVERIFY(QFile::setPermissions(root_ + QStringLiteral("/f.gif"),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // Link targets are relative to the link's own folder. link.jpg leads to a file and is
        // listed, broken.gif leads nowhere and is left out, and zlinked leads to a folder and is
        // listed as one.
        QVERIFY(QFile::link(QStringLiteral("C.jpg"), root_ + QStringLiteral("/link.jpg")));
        QVERIFY(QFile::link(QStringLiteral("nowhere.jpg"), root_ + QStringLiteral("/broken.gif")));
        QVERIFY(QFile::link(QStringLiteral("sub"), root_ + QStringLiteral("/zlinked")));
    }

    // QtTest calls this after each test function, also after a failed one. Resetting the pointer
    // keeps the next call from deleting the same window twice; for tests without a window the
    // delete does nothing.
    void cleanup()
    {
        delete window_;
        window_ = nullptr;
    }

    void maskMatchesPatternByPattern_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("name");
        // How many of the mask's patterns match the name, not merely whether one does.
        QTest::addColumn<int>("count");
        QTest::newRow("star, extension") << "*.jpg"
                                         << "a.jpg" << 1;
        QTest::newRow("case ignored") << "*.jpg"
                                      << "A.JPG" << 1;
        QTest::newRow("case ignored beyond ASCII") << "ä*.gif"
                                                   << "Äpfel.GIF" << 1;
        // U+10428 and U+10400 are the small and capital form of one letter. Each takes two UTF-16
        // units, so comparing case unit by unit would miss the match.
        QTest::newRow("case ignored beyond the BMP")
            << QString::fromUtf8("\U00010428*") << QString::fromUtf8("\U00010400.jpg") << 1;
        QTest::newRow("longer extension") << "*.jpg"
                                          << "a.jpeg" << 0;
        QTest::newRow("extension inside") << "*.jpg"
                                          << "a.jpg.png" << 0;
        QTest::newRow("star matches nothing") << "*.jpg"
                                              << ".jpg" << 1;
        QTest::newRow("question mark, one") << "?.gif"
                                            << "a.gif" << 1;
        QTest::newRow("question mark, two") << "?.gif"
                                            << "ab.gif" << 0;
        QTest::newRow("question mark, none") << "?.gif"
                                             << ".gif" << 0;
        // The first star takes "X" and the second "YbZ", passing over a further b to reach the
        // final c.
        QTest::newRow("stars backtrack") << "a*b*c"
                                         << "aXbYbZc" << 1;
        QTest::newRow("stars, no end") << "a*b*c"
                                       << "aXbYcZ" << 0;
        QTest::newRow("star at end") << "a*"
                                     << "abc" << 1;
        QTest::newRow("double star") << "**.gif"
                                     << "a.gif" << 1;
        // The star has to take the first two letters: stopping at the first a would leave "aa"
        // over and miss the match.
        QTest::newRow("star before repeats") << "*a"
                                             << "aaa" << 1;
        QTest::newRow("literal") << "a.gif"
                                 << "a.gif" << 1;
        QTest::newRow("literal, longer name") << "a.gif"
                                              << "a.gifx" << 0;
        QTest::newRow("trailing blank kept") << "*.gif"
                                             << "a.gif " << 0;
        QTest::newRow("leading blank not trimmed") << " *.jpg"
                                                   << "a.jpg" << 0;
        QTest::newRow("empty mask") << ""
                                    << "a.jpg" << 0;
        // The semicolon at the end leaves an empty second pattern, which must not match
        // everything.
        QTest::newRow("empty pattern") << "*.jpg;"
                                       << "a.gif" << 0;
        QTest::newRow("second pattern") << "*.jpg;*.gif"
                                        << "a.gif" << 1;
        QTest::newRow("neither pattern") << "*.jpg;*.gif"
                                         << "a.png" << 0;
        // The patterns differ only in case, and as case is ignored each of them matches: the count
        // is 2, not 1.
        QTest::newRow("both patterns") << "*.jpg;*.JPG"
                                       << "a.jpg" << 2;
    }

    void maskMatchesPatternByPattern()
    {
        QFETCH(QString, mask);
        QFETCH(QString, name);
        QFETCH(int, count);
        QCOMPARE(FileMask(mask).matchCount(name), count);
    }

    void refusalsHaveTheirMessages_data()
    {
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("message");
        // QtTest converts the literal from UTF-8 to a QString for this column, so umlauts can be
        // written directly.
        QTest::newRow("ENOENT") << ENOENT << "Datei nicht gefunden";
        QTest::newRow("ENOTDIR") << ENOTDIR << "Ungültiger Dateiname";
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << "Ungültiger Dateiname";
        QTest::newRow("EMFILE") << EMFILE << "Zu viele Dateien geöffnet";
        QTest::newRow("ENFILE") << ENFILE << "Zu viele Dateien geöffnet";
        QTest::newRow("EACCES") << EACCES << "Dateizugriff verweigert";
        QTest::newRow("EPERM") << EPERM << "Dateizugriff verweigert";
        // Reported under the fixed number 21 instead of their own errno value, unlike the rows
        // below.
        QTest::newRow("ENOMEDIUM") << ENOMEDIUM << "I/O-Fehler 21";
        QTest::newRow("ENXIO") << ENXIO << "I/O-Fehler 21";
        // The number is taken from the macro, since errno values differ between platforms.
        QTest::newRow("ELOOP") << ELOOP << QStringLiteral("I/O-Fehler %1").arg(ELOOP);
        QTest::newRow("EIO, not a refused access")
            << EIO << QStringLiteral("I/O-Fehler %1").arg(EIO);
        QTest::newRow("ENOMEM") << ENOMEM << QStringLiteral("I/O-Fehler %1").arg(ENOMEM);
    }

    void refusalsHaveTheirMessages()
    {
        QFETCH(int, systemError);
        QFETCH(QString, message);
        // what() returns bytes, which have to be read as UTF-8 for the umlauts to compare equal.
        QCOMPARE(QString::fromUtf8(DirectoryFailure(systemError).what()), message);
    }

    void programCodesHaveTheirMessages_data()
    {
        // These codes are not errno values: 100, 101 and 106 have texts of their own, while 0 and
        // -7 fall back to the general message with the number as it stands.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("100") << 100 << "Lesen nach Dateiende (EOF)";
        QTest::newRow("101") << 101 << "Kapazität der Diskette/Festplatte erschöpft";
        QTest::newRow("106") << 106 << "Ungültige numerische Eingabe";
        QTest::newRow("0") << 0 << "I/O-Fehler 0";
        QTest::newRow("negative") << -7 << "I/O-Fehler -7";
    }

    void programCodesHaveTheirMessages()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QCOMPARE(QString::fromUtf8(DirectoryChangeFailed(code).what()), message);
    }

    void pathBelongsToTheLongestHoldingMountPoint_data()
    {
        QTest::addColumn<QString>("path");
        // The expected index in the list of volumes that the test function below sets up.
        QTest::addColumn<int>("volume");
        QTest::newRow("root itself") << "/" << 0;
        QTest::newRow("below root") << "/home/user" << 0;
        QTest::newRow("mount point") << "/media/stick" << 1;
        QTest::newRow("below mount point") << "/media/stick/photos" << 1;
        // A common beginning is not enough: "/media/sticky" starts with "/media/stick", but the
        // next character is no slash, so the path belongs to the root at index 0.
        QTest::newRow("name only begins alike") << "/media/sticky" << 0;
        // All three mount points hold this path; the longest, at index 2, wins.
        QTest::newRow("nested mount") << "/media/stick/inner/x" << 2;
    }

    void pathBelongsToTheLongestHoldingMountPoint()
    {
        QFETCH(QString, path);
        QFETCH(int, volume);
        const QList<Volume> volumes = {{"/", "/"},
                                       {"/media/stick", "/media/stick [STICK]"},
                                       {"/media/stick/inner", "/media/stick/inner"}};
        QCOMPARE(VolumeHolding(volumes, path), volume);
    }

    // Works on the real mount table, so it checks only what holds on any machine: the root is
    // found, and captions begin with their mount point. The drive lookup in the last test relies
    // on the latter.
    void thisMachinesRootIsAVolume()
    {
        const QList<Volume> volumes = MountedVolumes();
        QVERIFY(VolumeHolding(volumes, QStringLiteral("/")) >= 0);
        for (const Volume& volume : volumes)
            QVERIFY2(volume.caption.startsWith(volume.mountPoint), qPrintable(volume.caption));
    }

    void readingListsMatchingFilesAndVisibleFoldersSorted()
    {
        const FolderListing listing =
            ReadFolder(QFile::encodeName(root_), FileMask(PictureChooser::kMask));
        // Sorted without regard to case: by byte value "C.jpg" would come before "a.gif".
        QCOMPARE(listing.files, QStringList({"a.gif", "b.JPG", "C.jpg", "f.gif", "link.jpg"}));
        QStringList folders;
        for (const FolderName& folder : listing.folders)
            folders << folder.shown;
        // ".hidden" is left out, and the link to a folder stands among the folders.
        QCOMPARE(folders, QStringList({"Alpha", "g.jpg", "sub", "zlinked"}));
    }

    void readingAMissingFolderFails()
    {
        // Also passes for exceptions derived from AppError.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 ReadFolder(QFile::encodeName(root_) + "/none", FileMask("*")));
    }

    void startsInTheCurrentDirectoryWithTheMaskSelected()
    {
        window_ = new ChooserWindow(root_);
        // The checks up to the name field come before the window is shown, because the files are
        // read on construction. Drives and folders are compared after showActive(), as they are
        // filled only then.
        QCOMPARE(window_->chooser->directory(), root_);
        QCOMPARE(texts(window_->files),
                 QStringList({"a.gif", "b.JPG", "C.jpg", "f.gif", "link.jpg"}));
        QVERIFY(window_->files->selectedItems().isEmpty());
        QCOMPARE(window_->name->text(), PictureChooser::kMask);
        QCOMPARE(window_->name->selectedText(), PictureChooser::kMask);
        QVERIFY(window_->showActive());

        const QList<Volume> volumes = MountedVolumes();
        // The index is used unchecked; it relies on some volume, at least the root, holding root_.
        const Volume& volume = volumes[VolumeHolding(volumes, root_)];
        QStringList levels = {volume.mountPoint};
        // The folder list begins with the path, one entry per level. For a volume "/" and a root_
        // of "/tmp/x/pictures" the levels are "/", "tmp", "x" and "pictures", followed by the
        // subfolders. Skipping empty parts drops what stands before a leading slash when the mount
        // point is longer than "/".
        levels += root_.mid(volume.mountPoint.size()).split(u'/', Qt::SkipEmptyParts);
        QCOMPARE(texts(window_->folders),
                 levels + QStringList({"Alpha", "g.jpg", "sub", "zlinked"}));
        QCOMPARE(window_->folders->currentItem()->text(), QStringLiteral("pictures"));
        QCOMPARE(window_->drives->currentText(), volume.caption);
    }

    void nameFieldIsWrittenOnlyWhenTheSelectionMovesToAnotherEntry()
    {
        window_ = new ChooserWindow(root_);
        QVERIFY(window_->showActive());
        LineEdit* name = window_->name;

        clickEntry(window_->files, QStringLiteral("b.JPG"));
        QCOMPARE(name->text(), QStringLiteral("b.JPG"));
        QCOMPARE(name->selectedText(), QStringLiteral("b.JPG"));
        QCOMPARE(QApplication::focusWidget(), window_->files);

        QTest::mouseClick(name, Qt::LeftButton);
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("logo.png"));
        // Typing a name leaves the list's selection alone, so b.JPG is still selected and the next
        // click on it moves nothing. That is why "logo.png" has to survive it.
        QCOMPARE(selectedTexts(window_->files), QStringList({"b.JPG"}));
        clickEntry(window_->files, QStringLiteral("b.JPG"));
        QCOMPARE(name->text(), QStringLiteral("logo.png"));

        // Moves on from b.JPG to the next entry, C.jpg, which replaces the typed name.
        QTest::keyClick(window_->files, Qt::Key_Down);
        QCOMPARE(name->text(), QStringLiteral("C.jpg"));
        QCOMPARE(name->selectedText(), QStringLiteral("C.jpg"));
        // The list's own search by first letter: f.gif is the one entry beginning with f.
        QTest::keyClick(window_->files, Qt::Key_F);
        QCOMPARE(name->text(), QStringLiteral("f.gif"));
        clickEntry(window_->files, QStringLiteral("a.gif"));
        QCOMPARE(name->text(), QStringLiteral("a.gif"));
        QCOMPARE(QDir::currentPath(), root_);
    }

    void keysPickFromTheFirstEntryAfterAReading()
    {
        window_ = new ChooserWindow(root_);
        QVERIFY(window_->showActive());
        window_->name->setFocus(Qt::TabFocusReason);
        // Goes back from the name field to the file list by keyboard, which must not select an
        // entry. The first Down then has to land on the first entry, not the second.
        QTest::keyClick(window_->name, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), window_->files);
        QVERIFY(window_->files->selectedItems().isEmpty());
        QTest::keyClick(window_->files, Qt::Key_Down);
        QCOMPARE(window_->name->text(), QStringLiteral("a.gif"));
    }

    void openingAFolderAndComingBackRereads()
    {
        window_ = new ChooserWindow(root_);
        QVERIFY(window_->showActive());
        clickEntry(window_->files, QStringLiteral("a.gif"));

        doubleClickEntry(window_->folders, QStringLiteral("sub"));
        const QString sub = root_ + QStringLiteral("/sub");
        QCOMPARE(window_->chooser->directory(), sub);
        QCOMPARE(QDir::currentPath(), sub);
        QCOMPARE(texts(window_->files), QStringList({"inner.gif"}));
        QCOMPARE(window_->name->text(), PictureChooser::kMask);
        QCOMPARE(window_->folders->currentItem()->text(), QStringLiteral("sub"));
        // Subfolders follow the levels of the path, so the only one here comes last.
        QCOMPARE(texts(window_->folders).constLast(), QStringLiteral("deeper"));

        // Created while the chooser stands in "sub", so it can show up below only if root_ is read
        // again on return.
        touch(root_ + QStringLiteral("/new.jpg"));
        window_->folders->setFocus();
        window_->folders->setCurrentItem(entry(window_->folders, QStringLiteral("pictures")));
        // Return has to open the current entry just as a double click does.
        QTest::keyClick(window_->folders, Qt::Key_Return);
        QCOMPARE(window_->chooser->directory(), root_);
        QCOMPARE(QDir::currentPath(), root_);
        QVERIFY(texts(window_->files).contains(QStringLiteral("new.jpg")));
        QVERIFY(window_->files->selectedItems().isEmpty());
        QVERIFY(QFile::remove(root_ + QStringLiteral("/new.jpg")));
    }

    void openingTheOwnFolderOrClickingOnceRereadsNothing()
    {
        window_ = new ChooserWindow(root_);
        QVERIFY(window_->showActive());
        clickEntry(window_->files, QStringLiteral("C.jpg"));
        // Serves as a marker: if anything below read the folder again, new.jpg would appear in the
        // list and the selection of C.jpg would be gone.
        touch(root_ + QStringLiteral("/new.jpg"));

        doubleClickEntry(window_->folders, QStringLiteral("pictures"));
        // A single click moves the current row and nothing else; the directory stays root_.
        clickEntry(window_->folders, QStringLiteral("sub"));
        QCOMPARE(window_->folders->currentItem()->text(), QStringLiteral("sub"));
        QCOMPARE(window_->chooser->directory(), root_);
        QVERIFY(!texts(window_->files).contains(QStringLiteral("new.jpg")));
        QCOMPARE(selectedTexts(window_->files), QStringList({"C.jpg"}));
        QCOMPARE(window_->name->text(), QStringLiteral("C.jpg"));
        QVERIFY(QFile::remove(root_ + QStringLiteral("/new.jpg")));
    }

    void aLevelAboveOpensThatFolder()
    {
        window_ = new ChooserWindow(root_ + QStringLiteral("/sub/deeper"));
        QVERIFY(window_->showActive());
        doubleClickEntry(window_->folders, QStringLiteral("pictures"));
        QCOMPARE(window_->chooser->directory(), root_);
        doubleClickEntry(window_->folders, QStringLiteral("zlinked"));
        // Entering through the link reports the folder it leads to, not root_ with "/zlinked"
        // behind it.
        QCOMPARE(window_->chooser->directory(), root_ + QStringLiteral("/sub"));
    }

    // A folder named in the code page, as an older system wrote "ärger": it is shown through the
    // code page and entered by its own bytes, from the list and at start.
    void foldersNamedInTheCodePageAreEnteredByTheirBytes()
    {
        // Built beside root_ rather than in it, so the listings the other tests expect stay as
        // they are.
        const QString base = QDir(base_.path()).canonicalPath();
        // The byte E4 is "ä" in Latin-1 and Windows-1252, as F6 is "ö" and FC "ü", but on its own
        // it is not valid UTF-8. The folders are therefore made with the system calls, which take
        // the bytes unchanged.
        const QByteArray odd = QFile::encodeName(base) + "/\xe4rger";
        const QByteArray deeper = odd + "/\xf6l";
        QVERIFY(::mkdir(odd.constData(), 0755) == 0);
        QVERIFY(::mkdir(deeper.constData(), 0755) == 0);
        for (const QByteArray& file : {odd + "/in.jpg", odd + "/M\xfcll.gif", deeper + "/x.gif"})
            QVERIFY(::close(::creat(file.constData(), 0644)) == 0);
        const QString shownOdd = base + QStringLiteral("/ärger");

        ErrorBoxes boxes;
        window_ = new ChooserWindow(base);
        QVERIFY(window_->showActive());
        QVERIFY2(texts(window_->folders).contains(QStringLiteral("ärger")),
                 qPrintable(texts(window_->folders).join(u'|')));
        doubleClickEntry(window_->folders, QStringLiteral("ärger"));
        // Compared before the directory, so that a refused change shows its message here.
        QCOMPARE(boxes.shown, QString());
        QCOMPARE(workingDirectory(), odd);
        QCOMPARE(window_->chooser->directory(), shownOdd);
        QCOMPARE(texts(window_->files), QStringList({"in.jpg", "Müll.gif"}));
        QCOMPARE(window_->folders->currentItem()->text(), QStringLiteral("ärger"));
        QCOMPARE(texts(window_->folders).constLast(), QStringLiteral("öl"));
        doubleClickEntry(window_->folders, QStringLiteral("öl"));
        QCOMPARE(workingDirectory(), deeper);
        doubleClickEntry(window_->folders, QStringLiteral("ärger"));
        QCOMPARE(workingDirectory(), odd);
        // The pointer is reused on the next line, and cleanup() deletes only the window it finds
        // there at the end.
        delete window_;

        window_ = new ChooserWindow(deeper);
        QVERIFY(window_->showActive());
        QCOMPARE(window_->chooser->directory(), shownOdd + QStringLiteral("/öl"));
        QCOMPARE(texts(window_->files), QStringList({"x.gif"}));
        QCOMPARE(window_->folders->currentItem()->text(), QStringLiteral("öl"));
        doubleClickEntry(window_->folders, QStringLiteral("ärger"));
        QCOMPARE(workingDirectory(), odd);
    }

    // The drive selector and the folder list show what is there when the chooser is first
    // shown; the file list is the one read at start.
    void volumesAndFoldersAreReadWhenFirstShown()
    {
        // The order matters: the window is built first, then the folder and the file are added,
        // and only then is it shown. What appears tells which lists were read at which moment.
        window_ = new ChooserWindow(root_);
        const QString later = root_ + QStringLiteral("/later");
        QVERIFY(QDir().mkdir(later));
        // Guards run in reverse order, also when a QVERIFY returns early: first the volume is
        // unmounted, then the file and last the folder removed. A folder that is still a mount
        // point could not be removed.
        const auto removeFolder = qScopeGuard([&] { QDir().rmdir(later); });
        touch(root_ + QStringLiteral("/later.jpg"));
        const auto removeFile = qScopeGuard([&] { QFile::remove(root_ + "/later.jpg"); });
        // Without root's rights the second operand is not evaluated and no mount is tried. A mount
        // that fails for another reason also leaves this false, and the drive check is then
        // skipped with a note.
        const bool mounted = geteuid() == 0 && QProcess::execute(QStringLiteral("mount"),
                                                                 {"-t", "tmpfs", "-o", "size=64k",
                                                                  "tmpfs", later}) == 0;
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                QProcess::execute(QStringLiteral("umount"), {later});
        });

        QVERIFY(window_->showActive());
        QVERIFY(texts(window_->folders).contains(QStringLiteral("later")));
        QVERIFY(!texts(window_->files).contains(QStringLiteral("later.jpg")));
        if (mounted)
            QVERIFY(window_->drives->findText(later, Qt::MatchStartsWith) >= 0);
        else
            qInfo("no volume mounted after start: that needs root's rights");
    }

private:
    // Deletes the whole tree when the test object is destroyed.
    QTemporaryDir base_;
    QString root_;
    ChooserWindow* window_ = nullptr;
};

QTEST_MAIN(TestPictureChooser)
#include "tst_picturechooser.moc"
