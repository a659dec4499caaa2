// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "LineEdit.h"
#include "ListClicks.h"
#include "Memo.h"
#include "PictureChooser.h"
#include "PushButton.h"
#include "Shell.h"
#include "Unit1.h"
#include "Unit3.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit8.h"
#include "WindowTest.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pagoro;

namespace {

// Drives the three picture dialogs, Form5, Form6 and Form8, with real clicks and keys against a
// folder tree built on disk. initTestCase() makes the tree, goes into it and only then starts the
// windows, so the choosers begin there. The test functions share these windows and the process's
// current folder and run in the order they are declared: a test that moves a chooser goes back to
// "pictures", except the last one. The names here are the tree's files that the mask lets through,
// in the order the lists show them, without regard to case.
const QStringList kPictures = {"a.gif", "b.JPG", "C.jpg", "f.gif"};

// The controls of one picture dialog, whichever it is.
struct Dialog {
    Form* form;
    QComboBox* drives;
    QListWidget* folders;
    QListWidget* files;
    LineEdit* name;

    // Looks the chooser up among the form's children, since the three forms are handled here
    // through their common base, which gives no direct access to it.
    QString directory() const { return form->findChild<PictureChooser*>()->directory(); }
};

// A template, because the window classes share the names of these members but are different types.
template <class Window> Dialog controlsOf(Window* form)
{
    // The order must be that of Dialog's fields. The folder and file lists have the same type, so
    // swapping them would still compile.
    return {form, form->DriveComboBox1, form->DirectoryListBox1, form->FileListBox1, form->Edit1};
}

// Reads the global form pointers at the time of the call, so it needs startWindows() to have run.
// Any number but 5 and 6 gives Form8.
Dialog dialogNumbered(int number)
{
    switch (number) {
    case 5: return controlsOf(Form5);
    case 6: return controlsOf(Form6);
    default: return controlsOf(Form8);
    }
}

// Qt Test checks the static type of a value against its column. A button pointer put straight into
// a QWidget* column would be refused, so it is converted here first.
QWidget* asWidget(QWidget* widget) { return widget; }

// Waits for activation because the tests then read the focus widget and send keys to it. A failed
// QVERIFY leaves this helper, not its caller: the test is marked as failed but goes on.
void showAndActivate(Form* form)
{
    ShowDialog(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
}

// What a dialog shows; a failed change must leave all of it as it was.
struct Shown {
    QString directory;
    QString drive;
    QStringList folders;
    QStringList files;
    QStringList selected;
    QString name;

    // Copies the texts, so a snapshot keeps its values while the dialog changes. Compare it with a
    // second snapshot taken after the action.
    explicit Shown(const Dialog& d)
        : directory(d.directory()), drive(d.drives->currentText()), folders(texts(d.folders)),
          files(texts(d.files)), selected(selectedTexts(d.files)), name(d.name->text())
    {
    }
    // Compares member by member, so a field added above is compared too, provided the constructor
    // fills it.
    bool operator==(const Shown&) const = default;
};

// The order matters: groups first, the user last, because once the user is no longer root the
// groups can't be changed. The setres calls replace the real, effective and saved ids together,
// which leaves no way back. The first failure ends the chain and gives false.
bool DropRootRights()
{
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    return setgroups(0, nullptr) == 0 && setresgid(kNoGroup, kNoGroup, kNoGroup) == 0 &&
           setresuid(kNobody, kNobody, kNobody) == 0;
}

// Must differ from what the copy returns by itself: its exit status is its number of failed tests,
// and with one named function that stays far below this.
constexpr int kCannotDropRights = 77;

// Root ignores file modes. As root, the named test function runs again in a fresh copy of this
// program that has given up root's rights and draws offscreen (root's X authority is not
// readable to it). Gives the copy's exit status, kCannotDropRights if it could not start.
int RunWithoutRootRights(const char* testFunction)
{
    // From here two processes run: the child turns into the copy, the parent goes on below and
    // waits for it.
    const pid_t child = fork();
    if (child == 0) {
        // Set before execv, which hands the environment on: the copy picks its platform when its
        // QApplication is made.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("HOME", "/tmp", 1);
        // Qt Test takes an argument that names a test function as the one to run; initTestCase(),
        // init() and cleanupTestCase() still run around it. execv needs the closing nullptr.
        const char* arguments[] = {"tst_picturedialogs", testFunction, nullptr};
        if (DropRootRights())
            execv("/proc/self/exe", const_cast<char* const*>(arguments));
        // Reached if the rights could not be dropped or if execv failed, as execv returns only
        // then. _exit rather than exit, so that the child doesn't run the parent's exit handlers
        // or write its buffered output a second time.
        _exit(kCannotDropRights);
    }
    int status = 0;
    // child < 0 is tested first, since waitpid with -1 would wait for any child at all. A copy
    // ended by a signal has no exit status and gives -1 as well, which the caller counts as a
    // failure.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// Qt Test calls initTestCase() once, init() before each function and each data row, and
// cleanupTestCase() at the end. In the copy without root's rights all this happens afresh, so that
// copy owns a folder tree of its own.
class TestPictureDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(base_.isValid());
        // Links are resolved, because the tests compare root_ with QDir::currentPath(), which
        // gives the real path.
        const QString base = QDir(base_.path()).canonicalPath();
        root_ = base + QStringLiteral("/pictures");
        QDir dir;
        // "g.jpg" is a folder whose name fits the mask: it must turn up among the folders and not
        // among the files.
        for (const char* folder : {"g.jpg", "sub", "doomed", "locked", "readonly", "enteronly"})
            QVERIFY(dir.mkpath(root_ + u'/' + QLatin1String(folder)));
        // "d.png" does not fit the mask and ".e.jpg" is hidden, so neither is in kPictures. The
        // files inside "readonly" and "enteronly" have to be made before the rights are taken away
        // below.
        for (const char* name : {"b.JPG", "a.gif", "C.jpg", "d.png", ".e.jpg", "f.gif",
                                 "sub/inner.jpg", "readonly/r.gif", "enteronly/e.gif"})
            touch(root_ + u'/' + QLatin1String(name));
        // A file that can't be written must still be listed and chosen like the others.
        QVERIFY(QFile::setPermissions(root_ + QStringLiteral("/f.gif"),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(root_ + QStringLiteral("/locked"), {}));
        // Reading without entering: the names inside can be listed, but the folder can't become
        // the current one. "enteronly" below is the reverse.
        QVERIFY(QFile::setPermissions(root_ + QStringLiteral("/readonly"), QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(root_ + QStringLiteral("/enteronly"), QFile::ExeOwner));
        mountTestVolume(base + QStringLiteral("/volume"));

        // Before startWindows(): everyChooserStartsInTheStartFolder() expects the choosers to have
        // taken up this folder.
        QVERIFY(QDir::setCurrent(root_));
        QVERIFY(startWindows());
    }

    void cleanupTestCase()
    {
        // The windows go first, then the current folder is left: after anotherVolumeCanBeChosen()
        // it lies on the test volume, and umount refuses a volume that is in use.
        DestroyForms();
        QDir::setCurrent(QDir::tempPath());
        if (!volume_.isEmpty())
            QCOMPARE(QProcess::execute(QStringLiteral("umount"), {volume_}), 0);
        // Without these rights base_ could not look into the folders and remove them when it is
        // destroyed.
        for (const char* folder : {"locked", "readonly", "enteronly"})
            QFile::setPermissions(root_ + u'/' + QLatin1String(folder),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void init()
    {
        // bufferFullKeepsTheDialogOpen() leaves a capacity of 4 behind, and TForm5's button leaves
        // text in Composed(); either would spoil the next test or data row.
        Form3->Memo1->setCapacity(Memo::kDefaultCapacity);
        Form3->Composed().Clear();
        QVERIFY(backToTheMainWindow());
    }

    // Runs first: a dialog's first activation.
    void firstFocusIsTheFirstControlInTabOrder_data()
    {
        // Data functions run after initTestCase(), so the forms and their controls exist when the
        // rows are filled.
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QWidget*>("first");
        QTest::newRow("TForm5") << 5 << static_cast<QWidget*>(Form5->FileListBox1);
        QTest::newRow("TForm6") << 6 << static_cast<QWidget*>(Form6->Button1);
        QTest::newRow("TForm8") << 8 << static_cast<QWidget*>(Form8->Button1);
    }

    void firstFocusIsTheFirstControlInTabOrder()
    {
        QFETCH(int, dialog);
        QFETCH(QWidget*, first);
        showAndActivate(dialogNumbered(dialog).form);
        QCOMPARE(QApplication::focusWidget(), first);
    }

    void tabRunsThroughTheControlsInOrder_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QWidgetList>("order");
        QTest::newRow("TForm5") << 5 << QWidgetList{Form5->FileListBox1,   Form5->DirectoryListBox1,
                                                    Form5->DriveComboBox1, Form5->Edit1,
                                                    Form5->Button1,        Form5->Button2};
        QTest::newRow("TForm6") << 6
                                << QWidgetList{Form6->Button1, Form6->Edit1,
                                               Form6->DirectoryListBox1, Form6->DriveComboBox1,
                                               Form6->FileListBox1};
        QTest::newRow("TForm8") << 8
                                << QWidgetList{Form8->Button1, Form8->FileListBox1,
                                               Form8->DirectoryListBox1, Form8->DriveComboBox1,
                                               Form8->Edit1};
    }

    void tabRunsThroughTheControlsInOrder()
    {
        QFETCH(int, dialog);
        QFETCH(QWidgetList, order);
        showAndActivate(dialogNumbered(dialog).form);
        order.constFirst()->setFocus(Qt::TabFocusReason);
        // With the first control at the end too, TForm6's five controls need five Tabs, the last
        // of which must lead back to Button1.
        order.append(order.constFirst()); // and round again
        for (QWidget* next : order.mid(1)) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == next, next->metaObject()->className());
        }
    }

    void windowsShowTheirTexts()
    {
        QCOMPARE(Form5->windowTitle(), QStringLiteral("Bild"));
        QCOMPARE(Form6->windowTitle(), QStringLiteral("Bild"));
        QCOMPARE(Form8->windowTitle(), QStringLiteral("Hintergrund"));
        QCOMPARE(Form5->Button1->text(), QStringLiteral("Bild verwenden"));
        QCOMPARE(Form5->Button2->text(), QStringLiteral("Bild als Link"));
        QCOMPARE(Form6->Button1->text(), QStringLiteral("Bild verwenden"));
        QCOMPARE(Form8->Button1->text(), QStringLiteral("Als Hindergrund"));
        for (QLabel* label : {Form5->Label1, Form6->Label1})
            QCOMPARE(label->text(), QStringLiteral("Bitte wählen sie jetzt ihr"));
        for (QLabel* label : {Form5->Label2, Form6->Label2})
            QCOMPARE(label->text(), QStringLiteral("Bild aus"));
        QCOMPARE(Form8->Label1->text(), QStringLiteral("Bitte wählen sie jetzt ihren"));
        QCOMPARE(Form8->Label2->text(), QStringLiteral("Hintergrund aus."));
        // A label narrower than its size hint would show its text cut off.
        for (QLabel* label : Form5->findChildren<QLabel*>() + Form6->findChildren<QLabel*>() +
                                 Form8->findChildren<QLabel*>())
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    }

    void everyChooserStartsInTheStartFolder_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::newRow("TForm5") << 5;
        QTest::newRow("TForm6") << 6;
        QTest::newRow("TForm8") << 8;
    }

    void everyChooserStartsInTheStartFolder()
    {
        QFETCH(int, dialog);
        const Dialog d = dialogNumbered(dialog);
        QCOMPARE(d.directory(), root_);
        QCOMPARE(texts(d.files), kPictures);
        QCOMPARE(d.name->text(), PictureChooser::kMask);
        // The folder list begins with the folders above the current one, which depend on where the
        // temporary folder lies. The comparison therefore starts at "pictures", followed by its
        // subfolders.
        QCOMPARE(
            texts(d.folders).mid(texts(d.folders).indexOf(QStringLiteral("pictures"))),
            QStringList({"pictures", "doomed", "enteronly", "g.jpg", "locked", "readonly", "sub"}));
        QVERIFY(!d.files->item(0)->icon().isNull());
    }

    // Needs Form6's name field untouched, still holding the mask, so it has to stay ahead of the
    // tests that pick a file there. The text goes into the tag as it stands, without a check that
    // such a file exists.
    void freshPictureDialogAcceptsTheMaskTextAtOnce()
    {
        QTest::mouseClick(Form1->Button8, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(Form6));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(Form1->Document().GetText(), std::string("<img src=\"*.jpg;*.gif\">\r\n"));
        QVERIFY(!Form6->isVisible());
    }

    void buttonsHandOverTheNameField_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QWidget*>("button");
        QTest::addColumn<QString>("typed"); // empty: b.JPG is picked in the list
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("composed");
        // Wrapped in QByteArray because Qt Test stores a bare literal as a QString, which would
        // not fit the column.
        const QByteArray image("<img src=\"b.JPG\">\r\n");
        QTest::newRow("TForm6 picked")
            << 6 << asWidget(Form6->Button1) << "" << image << QByteArray();
        // The leading space is kept, a name outside the mask and not on disk is accepted, and "ä"
        // reaches the document as the single byte E4.
        QTest::newRow("TForm6 typed")
            << 6 << asWidget(Form6->Button1) << " \u00e4 b.png"
            << QByteArray("<img src=\" \xe4 b.png\">\r\n") << QByteArray();
        QTest::newRow("TForm8 picked")
            << 8 << asWidget(Form8->Button1) << "" << QByteArray("<body background=\"b.JPG\">\r\n")
            << QByteArray();
        // TForm5 writes into Form3's composed text and leaves the main document empty; the other
        // two dialogs do the opposite.
        QTest::newRow("TForm5 picked")
            << 5 << asWidget(Form5->Button1) << "" << QByteArray() << image;
        // This button closes the dialog too, but neither text receives anything.
        QTest::newRow("TForm5 as link")
            << 5 << asWidget(Form5->Button2) << "" << QByteArray() << QByteArray();
    }

    void buttonsHandOverTheNameField()
    {
        QFETCH(int, dialog);
        QFETCH(QWidget*, button);
        QFETCH(QString, typed);
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, composed);
        const Dialog d = dialogNumbered(dialog);
        showAndActivate(d.form);
        clickEntry(d.files, QStringLiteral("b.JPG"));
        if (!typed.isEmpty()) {
            // b.JPG is already in the field from the click above. Focus that comes by Tab selects
            // the whole text, so the first typed character replaces it.
            d.name->setFocus(Qt::TabFocusReason);
            // Sent as text without a key code, so the result doesn't hang on a key for "ä".
            for (QChar c : typed)
                QTest::sendKeyEvent(QTest::Click, d.name, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(QByteArray::fromStdString(Form1->Document().GetText()), document);
        QCOMPARE(QByteArray::fromStdString(Form3->Composed().GetText()), composed);
        QVERIFY(!d.form->isVisible());
        // Hiding the dialog does not reset the name field.
        QCOMPARE(d.name->text(), typed.isEmpty() ? QStringLiteral("b.JPG") : typed);
    }

    void bufferFullKeepsTheDialogOpen_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QWidget*>("button");
        QTest::newRow("TForm5") << 5 << asWidget(Form5->Button1);
        QTest::newRow("TForm6") << 6 << asWidget(Form6->Button1);
        QTest::newRow("TForm8") << 8 << asWidget(Form8->Button1);
    }

    void bufferFullKeepsTheDialogOpen()
    {
        QFETCH(int, dialog);
        QFETCH(QWidget*, button);
        const Dialog d = dialogNumbered(dialog);
        // Four characters can't hold any of the tags: <img src="C.jpg"> with its line end is 19
        // long. Both memos are limited because TForm5 writes to Memo1 and the others to HPQT.
        Form1->HPQT->setCapacity(4);
        Form3->Memo1->setCapacity(4);
        showAndActivate(d.form);
        clickEntry(d.files, QStringLiteral("C.jpg"));
        // Taken after the click, so that the selection and the name must survive the refusal as
        // well.
        const Shown before(d);
        ModalAnswers answers;
        const ModalBox box = clickAndCatchModal(qobject_cast<QAbstractButton*>(button), answers);
        QCOMPARE(box.text, QStringLiteral("Text überschreitet Memo-Kapazität."));
        QVERIFY(d.form->isVisible());
        QVERIFY(Shown(d) == before);
        // Nothing is inserted in part: a text that doesn't fit leaves the memo empty.
        QCOMPARE(Form1->Document().GetText(), std::string());
        QCOMPARE(Form3->Composed().GetText(), std::string());
    }

    // Rows as high as the small document pictures: a list 73 or 78 pixels high shows four names.
    void listRowsAreSixteenPixelsHigh_data() { everyChooserStartsInTheStartFolder_data(); }

    void listRowsAreSixteenPixelsHigh()
    {
        QFETCH(int, dialog);
        const Dialog d = dialogNumbered(dialog);
        showAndActivate(d.form);
        d.files->scrollToTop();
        QCOMPARE(d.files->iconSize(), QSize(16, 16));
        const QRect first = d.files->visualItemRect(d.files->item(0));
        QCOMPARE(first.height(), 16);
        QVERIFY(d.files->viewport()->height() >= 4 * 16);
        // The middle of row 0 is 7 pixels below its top; 16 more makes 23, inside row 1, which
        // spans 16 to 31. The click must therefore select "b.JPG".
        QTest::mouseClick(d.files->viewport(), Qt::LeftButton, {}, first.center() + QPoint(0, 16));
        QCOMPARE(selectedTexts(d.files), QStringList({kPictures[1]}));
        QCOMPARE(d.folders->visualItemRect(d.folders->item(0)).height(), 16);
    }

    void aFileAddedWhileHiddenIsListedOnlyAfterAChange()
    {
        const Dialog d = controlsOf(Form6);
        showAndActivate(d.form);
        HideDialog(d.form);
        touch(root_ + QStringLiteral("/new.gif"));
        showAndActivate(d.form);
        QCOMPARE(texts(d.files), kPictures);
        // Double-clicking the folder that is already open doesn't read it again either.
        doubleClickEntry(d.folders, QStringLiteral("pictures"));
        QCOMPARE(texts(d.files), kPictures);

        doubleClickEntry(d.folders, QStringLiteral("sub"));
        QCOMPARE(texts(d.files), QStringList({"inner.jpg"}));
        doubleClickEntry(d.folders, QStringLiteral("pictures"));
        QCOMPARE(texts(d.files), QStringList({"a.gif", "b.JPG", "C.jpg", "f.gif", "new.gif"}));
        // Removing the file is not enough, as the list still shows it. Going to "sub" and back
        // reads the folder again, and later tests find kPictures.
        QVERIFY(QFile::remove(root_ + QStringLiteral("/new.gif")));
        doubleClickEntry(d.folders, QStringLiteral("sub"));
        doubleClickEntry(d.folders, QStringLiteral("pictures"));
        QCOMPARE(texts(d.files), kPictures);
    }

    void choosersStayIndependent()
    {
        const Dialog six = controlsOf(Form6);
        const Shown five(controlsOf(Form5));
        const Shown eight(controlsOf(Form8));
        showAndActivate(six.form);
        doubleClickEntry(six.folders, QStringLiteral("sub"));
        const QString sub = root_ + QStringLiteral("/sub");
        QCOMPARE(six.directory(), sub);
        // The current folder belongs to the whole process: Form6 moves it, while the other two
        // choosers keep their own folder and don't pull it back when they are shown.
        QCOMPARE(QDir::currentPath(), sub);
        QVERIFY(Shown(controlsOf(Form5)) == five);
        QVERIFY(Shown(controlsOf(Form8)) == eight);
        showAndActivate(Form8);
        QVERIFY(Shown(controlsOf(Form8)) == eight);
        QCOMPARE(QDir::currentPath(), sub);

        showAndActivate(six.form);
        // Later tests expect both Form6 and the current folder to be at root_.
        doubleClickEntry(six.folders, QStringLiteral("pictures"));
        QCOMPARE(QDir::currentPath(), root_);
    }

    void aFolderDeletedAfterListingIsNotFound()
    {
        const Dialog d = controlsOf(Form8);
        showAndActivate(d.form);
        clickEntry(d.files, QStringLiteral("a.gif"));
        // Removed behind the chooser's back: its list was read earlier and still offers "doomed".
        // The entry also stays after the refusal, because nothing is read again.
        QVERIFY(QDir(root_ + QStringLiteral("/doomed")).removeRecursively());
        const Shown before(d);
        ModalAnswers answers;
        ModalBox box;
        // Has to be set up before the double-click, which doesn't return while the message box is
        // open.
        answers.expect(readAndDismiss(box));
        doubleClickEntry(d.folders, QStringLiteral("doomed"));
        QVERIFY(answers.allAnswered());
        QCOMPARE(box.text, QStringLiteral("Datei nicht gefunden."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(Shown(d) == before);
        QVERIFY(texts(d.folders).contains(QStringLiteral("doomed")));
        QVERIFY(d.form->isVisible());
    }

    // As the folders' owner without root's rights: no rights at all, or reading without entering.
    void foldersWithoutRightsAreRefused()
    {
        // The copy started here is no longer root, so it passes this test and runs the real checks
        // below; it doesn't start another copy.
        if (geteuid() == 0) {
            runWithoutRootRights("foldersWithoutRightsAreRefused");
            return;
        }
        const Dialog d = controlsOf(Form5);
        showAndActivate(d.form);
        clickEntry(d.files, QStringLiteral("f.gif"));
        for (const char* folder : {"locked", "readonly"}) {
            // A new snapshot and new answers in each round, so a failure is tied to the folder
            // named in its message.
            const Shown before(d);
            ModalAnswers answers;
            ModalBox box;
            answers.expect(readAndDismiss(box));
            doubleClickEntry(d.folders, QLatin1String(folder));
            QVERIFY(answers.allAnswered());
            QVERIFY2(box.text == QStringLiteral("Dateizugriff verweigert."), folder);
            QVERIFY2(Shown(d) == before, folder);
            QCOMPARE(QDir::currentPath(), root_);
        }
    }

    // A folder that may be entered but not read is entered without a message, and its lists show
    // what the system lets the program see: nothing.
    void aFolderThatCanBeEnteredButNotListedIsEntered()
    {
        if (geteuid() == 0) {
            runWithoutRootRights("aFolderThatCanBeEnteredButNotListedIsEntered");
            return;
        }
        const Dialog d = controlsOf(Form5);
        showAndActivate(d.form);
        clickEntry(d.files, QStringLiteral("f.gif"));
        ModalAnswers answers;
        ModalBox box;
        // No box is expected. The answer stands ready so that one that does appear is closed and
        // its text reported, instead of blocking the test.
        answers.expect(readAndDismiss(box));
        doubleClickEntry(d.folders, QStringLiteral("enteronly"));
        QVERIFY2(!answers.allAnswered(), qPrintable(box.text));
        const QString enteronly = root_ + QStringLiteral("/enteronly");
        QCOMPARE(d.directory(), enteronly);
        QCOMPARE(QDir::currentPath(), enteronly);
        QCOMPARE(texts(d.files), QStringList());
        // The entered folder is the last entry, so no subfolders follow it; the e.gif inside
        // doesn't show among the files.
        QCOMPARE(texts(d.folders).constLast(), QStringLiteral("enteronly"));
        QCOMPARE(d.folders->currentItem()->text(), QStringLiteral("enteronly"));
        QCOMPARE(d.name->text(), PictureChooser::kMask);
        doubleClickEntry(d.folders, QStringLiteral("pictures"));
        QCOMPARE(texts(d.files), kPictures);
    }

    // Last: it leaves TForm6 on another volume.
    void anotherVolumeCanBeChosen()
    {
        if (volume_.isEmpty())
            QSKIP(
                "no test volume: mounting a tmpfs needs root's rights and a kernel that allows it");
        const Dialog d = controlsOf(Form6);
        showAndActivate(d.form);
        // Matched by its beginning, since an entry may hold more than the path.
        const int volume = d.drives->findText(volume_, Qt::MatchStartsWith);
        QVERIFY(volume >= 0);
        QVERIFY(d.drives->currentIndex() != volume);
        clickEntry(d.files, QStringLiteral("a.gif"));

        chooseDrive(d.drives, volume);
        QCOMPARE(d.directory(), volume_);
        QCOMPARE(QDir::currentPath(), volume_);
        QCOMPARE(d.drives->currentIndex(), volume);
        // On another volume the list begins with the volume's own root, not with the folders above
        // its mount point.
        QCOMPARE(texts(d.folders), QStringList({volume_, "inside"}));
        QCOMPARE(texts(d.files), QStringList({"on.jpg"}));
        QCOMPARE(d.name->text(), PictureChooser::kMask);

        // The volume already shown: nothing is read again.
        touch(volume_ + QStringLiteral("/later.jpg"));
        chooseDrive(d.drives, volume);
        QCOMPARE(texts(d.files), QStringList({"on.jpg"}));

        doubleClickEntry(d.folders, QStringLiteral("inside"));
        // The same texts as before, but "inside" is now the open folder and no longer a subfolder
        // of the open one.
        QCOMPARE(texts(d.folders), QStringList({volume_, "inside"}));
        QCOMPARE(d.drives->currentIndex(), volume);
    }

private:
    // QSKIP and QVERIFY2 return from this function alone, so the callers return right after it. A
    // status of -1 counts as a failure, not as a skip.
    static void runWithoutRootRights(const char* testFunction)
    {
        const int status = RunWithoutRootRights(testFunction);
        if (status == kCannotDropRights)
            QSKIP("root ignores file modes, and this process may not give up root's rights");
        QVERIFY2(status == 0, "the run without root's rights failed: see its output above");
    }

    void mountTestVolume(const QString& path)
    {
        QVERIFY(QDir().mkpath(path));
        // Without root's rights mount isn't even tried. If it fails, volume_ stays empty, which
        // makes anotherVolumeCanBeChosen() skip and cleanupTestCase() leave out umount.
        if (geteuid() != 0 ||
            QProcess::execute(QStringLiteral("mount"),
                              {"-t", "tmpfs", "-o", "size=1m", "tmpfs", path}) != 0)
            return;
        // Set as soon as the mount stands, so that it is undone even if a step below fails.
        volume_ = path;
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        touch(path + QStringLiteral("/on.jpg"));
    }

    // As the user does: open the list and click the entry.
    static void chooseDrive(QComboBox* drives, int index)
    {
        drives->showPopup();
        QAbstractItemView* view = drives->view();
        // The list opens in a window of its own, and a click sent before that window is up could
        // be lost.
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        const QPoint where = view->visualRect(view->model()->index(index, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, where);
        // The list closes once the entry is taken; waiting for that lets the callers check the
        // result at once.
        QTRY_VERIFY(!view->window()->isVisible());
    }

    // Removes the whole tree when the test object is destroyed, after cleanupTestCase() has given
    // the rights back.
    QTemporaryDir base_;
    QString root_;
    QString volume_;
};

// Passes the command line to Qt Test and returns the number of failures as exit status;
// RunWithoutRootRights() relies on both.
QTEST_MAIN(TestPictureDialogs)
#include "tst_picturedialogs.moc"
