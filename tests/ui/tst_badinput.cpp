// SPDX-License-Identifier: GPL-3.0-or-later
// Input that users do not mean to give but do: huge and odd files, a full editor behind every
// command and dialog, crowded and oddly named picture folders, a folder that vanishes. Nothing may
// crash, hang or lose text; failures show the German error box.
#include "Application.h"
#include "Clipboard.h"
#include "CodePage.h"
#include "DocumentFile.h"
#include "LineEdit.h"
#include "ListClicks.h"
#include "Memo.h"
#include "PeakMemory.h"
#include "PushButton.h"
#include "Shell.h"
#include "SizedTagForm.h"
#include "Unit1.h"
#include "Unit10.h"
#include "Unit11.h"
#include "Unit12.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "Unit8.h"
#include "Unit9.h"
#include "WindowTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace pagoro;

namespace {

// Binary mode and an explicit length put the bytes on disk as given, NUL and CR LF included. An
// existing file is replaced, and the temporary stream closes at the end of the statement, so the
// file is complete on return.
void writeFile(const QString& path, const std::string& bytes)
{
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

// Reads in binary so that line ends and NUL bytes can be compared exactly. A file that cannot be
// opened comes back as an empty string.
std::string readFile(const QString& path)
{
    std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The tests send clicks and keys right after this, so it waits until the window is active. A
// failing QVERIFY marks the test as failed but returns only from this helper.
void showAndActivate(Form* form)
{
    ShowDialog(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
}

const QString kBufferFull = QStringLiteral("Text überschreitet Memo-Kapazität.");

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a _data partner
// once per row. The forms, the working directory and root_ are shared by the whole run, so a test
// that moves a dialog to another folder must bring it back.
class TestBadInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        QVERIFY(QDir(root_.path()).mkpath(QStringLiteral("namen")));
        QVERIFY(QDir(root_.path()).mkpath(QStringLiteral("viele")));
        QVERIFY(QDir(root_.path()).mkpath(QStringLiteral("weg/unten")));
        // The folder tests double-click "viele", "namen" and "weg" by bare name as their first
        // step in a dialog, so the folder lists have to stand at root_ by then.
        QVERIFY(QDir::setCurrent(root_.path()));
        QVERIFY(startWindows());
    }

    // Runs while the QApplication made by QTEST_MAIN still exists, which widgets must not outlive.
    void cleanupTestCase() { DestroyForms(); }

    // Runs before each test and each data row. Later comparisons take in the whole text of the
    // page, so a row relies on starting with an empty editor.
    void init()
    {
        // The full-editor test leaves one of these two editors with room for a few bytes only, so
        // the capacity goes back up before anything else is done.
        Form1->HPQT->setCapacity(Memo::kDefaultCapacity);
        Form3->Memo1->setCapacity(Memo::kDefaultCapacity);
        Form1->Button1->click();
        // A failed check returns from its test at once and may leave a dialog open, which would
        // keep the main window from becoming active.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != Form1)
                w->hide();
        QVERIFY(activate(Form1));
    }

    // Each file is opened through the real editor, extended by a button and saved again.
    void oddFilesOpenExactly_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("text");
        // The length is passed because a QByteArray built from a plain literal ends at the first
        // NUL. The expected text also stops there: of ten bytes, the six of "ab", CR LF and "cd"
        // remain.
        QTest::newRow("NUL bytes") << QByteArray("ab\r\ncd\0ef\0", 10) << QByteArray("ab\r\ncd");
        QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QByteArray();
        QTest::newRow("only CR") << QByteArray(1000, '\r')
                                 << QByteArray(1000, '\r').replace("\r", "\r\n");
        QTest::newRow("only LF") << QByteArray(1000, '\n')
                                 << QByteArray(1000, '\n').replace("\n", "\r\n");
        // Read as LF, CR LF, CR this is three line breaks, so three CR LF are expected. Counting
        // the CR and LF of the middle pair separately would give four.
        QTest::newRow("LF, CR LF, CR") << QByteArray("\n\r\n\r") << QByteArray("\r\n\r\n\r\n");
        const QByteArray line(1 << 20, 'x');
        QTest::newRow("1 MB line") << line << line;
        // 253 values: 1 to 255 without CR and LF, which would be changed to CR LF, and without
        // NUL, which ends the text. All others must survive loading and saving unchanged.
        QByteArray all;
        for (int byte = 1; byte < 256; ++byte)
            if (byte != '\r' && byte != '\n')
                all += char(byte);
        QTest::newRow("every other byte") << all << all;
    }

    void oddFilesOpenExactly()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, text);
        const QString path = root_.filePath(QStringLiteral("seite.html"));
        writeFile(path, file.toStdString());
        QElapsedTimer clock;
        clock.start();
        LoadDocument(Form1->Document(), path.toStdString());
        QCOMPARE(Form1->HPQT->text(), text.toStdString());
        // The check on the saved file needs "<br>" at the very end, so the insertion point has to
        // be behind the loaded text. For "NUL first" the saved file is "<br>" alone.
        Form1->Button9->click(); // "Zeilenumbruch"
        SaveDocument(Form1->Document(), path.toStdString());
        QCOMPARE(readFile(path), text.toStdString() + "<br>");
        // The time covers loading, the button, saving and reading back, so a step whose cost grows
        // with the square of the length shows up in the 1 MB row.
        QVERIFY2(clock.elapsed() < 60000, "took a minute");
    }

    // Opened through "Öffnen"; the memory the program takes beyond the editor's own stays within
    // twice the text.
    void aHundredMegabyteFileOpens()
    {
        const QString path = root_.filePath(QStringLiteral("gross.html"));
        {
            std::string line(98, 'a');
            line += "\r\n";
            std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
            for (int n = 0; n < 1000000; ++n)
                out << line;
        }
        // The stream is closed at the end of the block above. Inside it, buffered bytes could
        // still be missing from the size.
        const qint64 size = QFileInfo(path).size();

        qint64 editorOwn = 0;
        {
            // The bytes are read before the measurement, while the decoded string is a temporary
            // inside it and counts. Both the bytes and the bare editor are gone before the real
            // loading is measured.
            const std::string bytes = readFile(path);
            QPlainTextEdit bare;
            editorOwn = peakGrowth([&] { bare.setPlainText(codepage::decode(bytes)); });
        }
        const qint64 loading = peakGrowth([&] { runOpenDialog(path); });
        QCOMPARE(qint64(Form1->HPQT->text().size()), size);
        QVERIFY(Form1->HPQT->text().ends_with(std::string(98, 'a') + "\r\n"));
        // Empties the editor of its 100 MB before QSKIP, which leaves the function.
        Form1->Button1->click();
        if (kSanitized)
            QSKIP("AddressSanitizer keeps freed memory: the bound is checked in the normal build");
        // If the bare editor took 600,000,000 bytes, loading could take up to 800,000,000. The
        // shift by 20 is for the message only, which would then show 572 and 762.
        QVERIFY2(loading <= editorOwn + 2 * size,
                 qPrintable(QStringLiteral("loading took %1 MB, the editor alone %2 MB")
                                .arg(loading >> 20)
                                .arg(editorOwn >> 20)));
    }

    // The editor holds exactly what it can: every command that would add to it fails, and only
    // the five plain tags fail silently. Nothing is lost and the dialog stays open.
    void aFullEditorRefusesEveryCommand_data()
    {
        // The action is the key into actions(). A row whose name is not spelled exactly as there
        // makes at() throw.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("box");
        for (const char* silent :
             {"Zeilenumbruch", "Absatz", "Trennlinie", "Zelle Ende", "Kopfzelle Ende"})
            QTest::newRow(silent) << QString::fromUtf8(silent) << false;
        for (const char* reported :
             {"Tabelleneintrag (A)", "Tabelleneintrag (E)", "Grundgerüst (E)", "Grundgerüst (A)",
              "Tabelle", "Zelle", "Kopfzelle", "Laufzeile", "Bild", "Hintergrund", "Link Text",
              "Link Bild", "Text", "Fett/Kursiv", "Bild einbauen", "Öffnen"})
            QTest::newRow(reported) << QString::fromUtf8(reported) << true;
    }

    void aFullEditorRefusesEveryCommand()
    {
        QFETCH(QString, action);
        QFETCH(bool, box);
        const Action a = actions().at(action);
        BoundedEditor* editor =
            a.intoComposer ? static_cast<BoundedEditor*>(Form3->Memo1) : Form1->HPQT;
        // Gives the composer and the bold/italic dialog something to insert. This must come before
        // the next replaceText, because the editor under test may be the composer itself, whose
        // text is then overwritten.
        Form3->Memo1->replaceText("eins\r\nzwei");
        Form4->Memo1->replaceText("fett");
        editor->replaceText("voll\r\n");
        const std::string before = editor->text();
        // "voll" and CR LF are six bytes, so the capacity becomes six and not one more byte fits.
        editor->setCapacity(before.size());
        if (a.dialog)
            showAndActivate(a.dialog);

        ModalAnswers answers;
        ModalBox seen;
        // Answers are lined up in the order the windows appear: for "Öffnen" first the file
        // dialog, then the error box.
        if (a.prepare)
            a.prepare(answers);
        answers.expect(readAndDismiss(seen));
        a.button()->click();
        // An answer is expected in the silent rows too. There it has to stay unused, which proves
        // that no box came up.
        QCOMPARE(answers.allAnswered(), box);
        if (box)
            QCOMPARE(seen.text, kBufferFull);
        QCOMPARE(editor->text(), before);
        if (a.dialog)
            QVERIFY(a.dialog->isVisible());
    }

    // A title pasted from anywhere reaches the page whole, on one line, in the page's code page.
    void aPastedTitleReachesThePageWhole_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QByteArray>("title");
        // The arrow is not in the page's code page and becomes a numeric reference, so 100,001
        // characters give 100,007 bytes.
        QTest::newRow("100,000 characters")
            << QString(100000, u'x') + QStringLiteral("→") << QByteArray(100000, 'x') + "&#8594;";
        // CR LF counts as one break and gives one blank, as do the single CR and the single LF.
        QTest::newRow("line breaks")
            << QStringLiteral("eins\r\nzwei\rdrei\nvier") << QByteArray("eins zwei drei vier");
        // The emoji is two UTF-16 units but must come out as one reference, 128512, not as one for
        // each half.
        QTest::newRow("NUL and an emoji")
            << QStringLiteral("ab") + QChar(0) + QStringLiteral("c😀") << QByteArray("abc&#128512;");
    }

    void aPastedTitleReachesThePageWhole()
    {
        QFETCH(QString, pasted);
        QFETCH(QByteArray, title);
        showAndActivate(Form2);
        // The dialog outlives the test, so the title is put back even when a check returns early.
        const auto restore = qScopeGuard([] { Form2->Edit1->setText(QStringLiteral("Noname")); });
        Form2->Edit1->setFocus();
        Form2->Edit1->selectAll();
        putOnClipboard(pasted);
        QTest::keyClick(Form2->Edit1, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(Form2->Edit1, Qt::Key_Return);
        QVERIFY(!Form2->isVisible());
        QCOMPARE(QByteArray::fromStdString(Form1->HPQT->text()),
                 "<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n");
    }

    // A NUL pasted into the page is dropped, so the next button keeps the text after it.
    void aPastedNulLosesNothing()
    {
        Form1->HPQT->setFocus();
        putOnClipboard(QStringLiteral("abc") + QChar(0) + QStringLiteral("def→"));
        QTest::keyClick(Form1->HPQT, Qt::Key_V, Qt::ControlModifier);
        Form1->Button9->click();
        QCOMPARE(Form1->HPQT->text(), std::string("abcdef&#8594;<br>"));
    }

    void aFolderWithFiftyThousandFilesIsListed()
    {
        const QString folder = root_.filePath(QStringLiteral("viele"));
        // The numbers are padded to five digits, and odd ones become .jpg: 25,000 pictures from
        // bild00001.jpg to bild49999.jpg, and as many .txt files that the list must leave out.
        for (int n = 0; n < 50000; ++n) {
            const QByteArray name = QFile::encodeName(
                folder +
                QStringLiteral("/bild%1.%2").arg(n, 5, 10, QChar('0')).arg(n % 2 ? "jpg" : "txt"));
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        showAndActivate(Form6);
        // Started after the files are made and the dialog is up, so only the change of folder and
        // the listing are timed.
        QElapsedTimer clock;
        clock.start();
        doubleClickEntry(Form6->DirectoryListBox1, QStringLiteral("viele"));
        QCOMPARE(Form6->FileListBox1->count(), 25000);
        QVERIFY2(clock.elapsed() < 30000, "listing took more than 30 s");
        clickEntry(Form6->FileListBox1, QStringLiteral("bild49999.jpg"));
        QCOMPARE(Form6->Edit1->text(), QStringLiteral("bild49999.jpg"));
        Form6->Button1->click();
        QCOMPARE(Form1->HPQT->text(), std::string("<img src=\"bild49999.jpg\">\r\n"));
        // The dialog keeps its folder between uses. It is led back up to root_, listed under its
        // own name, before "viele" is deleted, so that a later test finds "namen" in the list.
        showAndActivate(Form6);
        doubleClickEntry(Form6->DirectoryListBox1, QDir(root_.path()).dirName());
        QVERIFY(QDir(folder).removeRecursively());
    }

    // Blanks, quotes and percent signs go into the page as they stand; so does a name that is
    // no UTF-8, whose bytes are taken for the page's own code page.
    void oddFileNamesAreInsertedAsTheyStand_data()
    {
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blanks") << QByteArray("mit  Blanks .jpg")
                                << QStringLiteral("mit  Blanks .jpg");
        QTest::newRow("quote") << QByteArray("Zitat\".gif") << QStringLiteral("Zitat\".gif");
        QTest::newRow("percent") << QByteArray("100%20%.jpg") << QStringLiteral("100%20%.jpg");
        QTest::newRow("UTF-8") << QByteArray("B\xc3\xa4r.jpg") << QStringLiteral("Bär.jpg");
        // The single byte FC is not valid UTF-8 and has to be shown as "ü".
        QTest::newRow("Latin-1") << QByteArray("M\xfc"
                                               "ll.jpg")
                                 << QStringLiteral("Müll.jpg");
    }

    void oddFileNamesAreInsertedAsTheyStand()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(QString, shown);
        const QByteArray folder = QFile::encodeName(root_.filePath(QStringLiteral("namen")));
        const QByteArray file = folder + "/" + onDisk;
        // Opened by raw bytes, since QFile takes its name as a QString and could not be relied on
        // to produce the Latin-1 one.
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const auto removal = qScopeGuard([&] { ::unlink(file.constData()); });
        const QString rootLevel = QDir(root_.path()).dirName();

        showAndActivate(Form6);
        doubleClickEntry(Form6->DirectoryListBox1, QStringLiteral("namen"));
        // Guards run in reverse order, so the dialog first returns to the root level and then the
        // file is deleted. The next row finds "namen" in the list again and the folder empty.
        const auto back =
            qScopeGuard([&] { doubleClickEntry(Form6->DirectoryListBox1, rootLevel); });
        QVERIFY2(texts(Form6->FileListBox1).contains(shown),
                 qPrintable(texts(Form6->FileListBox1).join(" | ")));
        clickEntry(Form6->FileListBox1, shown);
        Form6->Button1->click();
        QCOMPARE(Form1->HPQT->text(), "<img src=\"" + codepage::encode(shown) + "\">\r\n");
    }

    // The chooser's own folder vanishes while the dialog is open: the dialog still inserts its
    // name, opening a folder below it fails with the German box, and a level above still opens.
    void aFolderRemovedWhileItsDialogIsOpen()
    {
        const QString gone = root_.filePath(QStringLiteral("weg"));
        showAndActivate(Form8);
        doubleClickEntry(Form8->DirectoryListBox1, QStringLiteral("weg"));
        QVERIFY(texts(Form8->DirectoryListBox1).contains(QStringLiteral("unten")));
        // "weg" is created once, in initTestCase, so no other test can count on it after this.
        QVERIFY(QDir(gone).removeRecursively());

        ModalAnswers answers;
        ModalBox box;
        // Set up before the double click, because a modal box holds up the code that opened it
        // until it is answered.
        answers.expect(readAndDismiss(box));
        doubleClickEntry(Form8->DirectoryListBox1, QStringLiteral("unten"));
        QTRY_VERIFY(answers.allAnswered());
        QCOMPARE(box.text, QStringLiteral("Datei nicht gefunden."));
        QVERIFY(Form8->isVisible());

        const QString parent = QDir(root_.path()).dirName();
        doubleClickEntry(Form8->DirectoryListBox1, parent);
        QVERIFY(texts(Form8->DirectoryListBox1).contains(QStringLiteral("namen")));
        Form8->Button1->click();
        // No file was clicked, so the name that goes into the page is the file mask.
        QCOMPARE(Form1->HPQT->text(), std::string("<body background=\"*.jpg;*.gif\">\r\n"));
        QVERIFY(!Form8->isVisible());
    }

private:
    // One command of the full-editor test. A null dialog means a button on the main window;
    // intoComposer means the text goes to Form3->Memo1 instead of the page; prepare runs before
    // the click.
    struct Action {
        // A function instead of a pointer, so that settings such as the radio buttons are made at
        // the moment of the click, when the dialog is already shown.
        std::function<QAbstractButton*()> button;
        Form* dialog = nullptr;
        bool intoComposer = false;
        std::function<void(ModalAnswers&)> prepare = {};
    };

    std::map<QString, Action> actions()
    {
        return {
            {"Zeilenumbruch", {[] { return Form1->Button9; }}},
            {"Absatz", {[] { return Form1->Button10; }}},
            {"Trennlinie", {[] { return Form1->Button11; }}},
            {"Zelle Ende", {[] { return Form1->Button20; }}},
            {"Kopfzelle Ende", {[] { return Form1->Button21; }}},
            {"Tabelleneintrag (A)", {[] { return Form1->Button14; }}},
            {"Tabelleneintrag (E)", {[] { return Form1->Button17; }}},
            {QString::fromUtf8("Grundgerüst (E)"), {[] { return Form1->Button19; }}},
            {QString::fromUtf8("Grundgerüst (A)"), {[] { return Form2->Button1; }, Form2}},
            {"Tabelle", {[] { return Form9->Button1; }, Form9}},
            {"Zelle", {[] { return Form10->Button1; }, Form10}},
            {"Kopfzelle", {[] { return Form11->Button1; }, Form11}},
            {"Laufzeile", {[] { return Form12->Button1; }, Form12}},
            {"Bild", {[] { return Form6->Button1; }, Form6}},
            {"Hintergrund", {[] { return Form8->Button1; }, Form8}},
            {"Link Text",
             {[] {
                  // The choice stays in the dialog from one row to the next, so both link rows set
                  // their own.
                  Form7->normal->setChecked(true);
                  return Form7->Button1;
              },
              Form7}},
            {"Link Bild",
             {[] {
                  Form7->bild->setChecked(true);
                  return Form7->Button1;
              },
              Form7}},
            {"Text", {[] { return Form3->Button2; }, Form3}},
            {"Fett/Kursiv", {[] { return Form4->Button2; }, Form4, true}},
            {"Bild einbauen", {[] { return Form5->Button1; }, Form5, true}},
            {QString::fromUtf8("Öffnen"),
             {[] { return Form1->Button2; }, nullptr, false,
              [this](ModalAnswers& answers) {
                  const QString path = root_.filePath(QStringLiteral("mehr.html"));
                  // Six bytes plus eight make 14, too many for the capacity of six. The file
                  // starts with the editor's own text, so a load that was cut off at the limit
                  // would go unnoticed by the text alone; the expected box tells it apart.
                  writeFile(path, "voll\r\nund mehr");
                  answers.expect(fileDialogAnswer(path));
              }}},
        };
    }

    void runOpenDialog(const QString& path)
    {
        // The answer has to be waiting before the click, which opens the file dialog.
        answers_.expect(fileDialogAnswer(path));
        Form1->Button2->click();
        QVERIFY(answers_.allAnswered());
    }

    // Lives as long as the test object, since the working directory and the dialogs' folder lists
    // point into it. Its destructor deletes the folder with what is left in it.
    QTemporaryDir root_;
    ModalAnswers answers_;
};

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
