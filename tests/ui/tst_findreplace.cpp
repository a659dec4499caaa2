// SPDX-License-Identifier: GPL-3.0-or-later
#include "FindReplace.h"
#include "Memo.h"
#include "WindowTest.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

using namespace pagoro;

namespace {

using Sci = QsciScintillaBase;

// Returns a copy of the selected bytes, empty when nothing is selected. They are the editor's own
// UTF-8, while page() gives one byte per character, so the two agree only for plain ASCII.
QByteArray selected()
{
    const long start = Form1->HPQT->SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long end = Form1->HPQT->SendScintilla(Sci::SCI_GETSELECTIONEND);
    // Scintilla's pointer covers the whole document and holds only until the next change to it, so
    // the selection is copied out at once and the pointer is never kept.
    const auto* all =
        reinterpret_cast<const char*>(Form1->HPQT->SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
    return QByteArray(all + start, end - start);
}

long caretAt() { return Form1->HPQT->SendScintilla(Sci::SCI_GETCURRENTPOS); }

QByteArray page() { return QByteArray::fromStdString(Form1->HPQT->text()); }

void pressInEditor(QKeyCombination key)
{
    Form1->HPQT->setFocus();
    QTest::keyClick(Form1->HPQT, key.key(), key.keyboardModifiers());
}

} // namespace

class TestFindReplace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startWindows()); }
    void cleanupTestCase() { DestroyForms(); }
    // The tests share one window and its search fields and options outlive a test, so each is put
    // back here. A box left checked would narrow the matches of the next test.
    void init()
    {
        QVERIFY(backToTheMainWindow());
        dialog = Form1->FindDialog;
        dialog->FindField->clear();
        dialog->ReplaceField->clear();
        dialog->MatchCase->setChecked(false);
        dialog->WholeWords->setChecked(false);
    }

    // Ctrl+S and Ctrl+O in the editor bring up the same file dialogs as the buttons and do what
    // they do.
    void ctrlSSavesAndCtrlOOpensAsTheButtonsDo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("seite.html"));
        typeIntoPage("<p>\xe4");
        // Set inside the answer, while the dialog is still there to be asked for its mode. The
        // cast gives null for another kind of window, and the flag then stays false.
        bool saveDialog = false;
        answers.expect([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            saveDialog = dialog && dialog->acceptMode() == QFileDialog::AcceptSave;
            fileDialogAnswer(path)(modal);
        });
        // The answer has to be registered before this key: the dialog is handled while the key
        // click is still being processed, and the lines below run after it has closed.
        pressInEditor(Qt::CTRL | Qt::Key_S);
        QVERIFY(answers.allAnswered());
        QVERIFY(saveDialog);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The umlaut must reach the disk as the single byte E4, neither as two bytes of UTF-8 nor
        // with a line end added.
        QCOMPARE(saved.readAll(), QByteArray("<p>\xe4"));

        Form1->Button1->click();
        answers.expect(fileDialogAnswer(path));
        pressInEditor(Qt::CTRL | Qt::Key_O);
        QVERIFY(answers.allAnswered());
        QCOMPARE(page(), QByteArray("<p>\xe4"));
        QCOMPARE(Form1->OpenDialog1.fileName(), path);
    }

    // Neither Ctrl+N nor Ctrl+Q may clear the page or end the program on a slip.
    void noKeyClearsThePageOrEnds()
    {
        typeIntoPage("bleibt");
        for (const auto key : {Qt::CTRL | Qt::Key_N, Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::Key_W})
            pressInEditor(key);
        QCOMPARE(page(), QByteArray("bleibt"));
        QVERIFY(Form1->isVisible());
    }

    // The window's own entries head the editor's context menu, with their keys.
    void contextMenuStartsWithTheWindowsEntries()
    {
        QStringList entries;
        // The menu may hold up sendEvent below until it closes, so it is read from a timer that
        // also fires in the menu's own event loop. A tick that finds no popup yet returns and
        // waits for the next one.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            poll.stop();
            // Each entry becomes "text|shortcut" and a separator "-". An action without a shortcut
            // ends in a bare "|".
            for (QAction* action : menu->actions())
                entries << (action->isSeparator()
                                ? QStringLiteral("-")
                                : action->text() + u'|' + action->shortcut().toString());
            menu->close();
        });
        poll.start(10);
        const QPoint at(10, 10);
        // The event carries the point twice, in the viewport's coordinates and the screen's; it
        // goes to the viewport because that is the widget a real right click would hit.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                Form1->HPQT->viewport()->mapToGlobal(at));
        QApplication::sendEvent(Form1->HPQT->viewport(), &event);
        QCOMPARE(entries.mid(0, 6),
                 QStringList(
                     {QStringLiteral("Im Browser ansehen|F5"), QStringLiteral("Seite prüfen|F7"),
                      QStringLiteral("Suchen und Ersetzen|Ctrl+F"), QStringLiteral("Öffnen|Ctrl+O"),
                      QStringLiteral("Speichern|Ctrl+S"), QStringLiteral("-")}));
        // Five entries and the separator make six, so a size above 7 shows that at least two more
        // entries follow the window's own.
        QVERIFY(entries.size() > 7);
    }

    // Ctrl+F opens the window with the find field ready, Enter finds the next match, F3 and
    // Shift+F3 in the editor go on, the end of the page wraps with a word, Escape closes.
    void findsWithTheKeys()
    {
        typeIntoPage("eins Wort\nzwei wort\ndrei WORT");
        // Typing leaves the caret at the end of the page. From there the first search would wrap
        // at once instead of finding "Wort" in the first line.
        Form1->HPQT->SendScintilla(Sci::SCI_GOTOPOS, 0);
        pressInEditor(Qt::CTRL | Qt::Key_F);
        // The window system reports activation some time after the key, so the check is repeated
        // until it holds; the focus widget is only meaningful after that.
        QTRY_VERIFY(dialog->isActiveWindow());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Suchen und Ersetzen"));
        QCOMPARE(QApplication::focusWidget(), dialog->FindField);
        QTest::keyClicks(dialog->FindField, QStringLiteral("wort"));
        QTest::keyClick(dialog->FindField, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QCOMPARE(selected(), QByteArray("Wort"));
        // "eins " takes bytes 0 to 4 and the match 5 to 8, so the caret stands behind it at 9 and
        // the next search goes on from there.
        QCOMPARE(caretAt(), 9);
        QTest::keyClick(dialog->FindField, Qt::Key_Return);
        QCOMPARE(selected(), QByteArray("wort"));

        QTest::keyClick(dialog->FindField, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QTRY_VERIFY(Form1->isActiveWindow());
        // The search window is hidden now, so F3 has to work from the text last searched for. This
        // is the third match; the next F3 has none left below and wraps to the first.
        pressInEditor(Qt::Key_F3);
        QCOMPARE(selected(), QByteArray("WORT"));
        pressInEditor(Qt::Key_F3);
        QCOMPARE(selected(), QByteArray("Wort"));
        QCOMPARE(dialog->Status->text(),
                 QStringLiteral("Am Ende angekommen, am Anfang weitergesucht"));
        // Going back from the first match wraps the other way, to the last one, and the status
        // line must name the other end.
        pressInEditor(Qt::SHIFT | Qt::Key_F3);
        QCOMPARE(selected(), QByteArray("WORT"));
        QCOMPARE(dialog->Status->text(),
                 QStringLiteral("Am Anfang angekommen, am Ende weitergesucht"));
        // Searching has changed nothing; the typed \n are held by the page as \r\n.
        QCOMPARE(page(), QByteArray("eins Wort\r\nzwei wort\r\ndrei WORT"));
    }

    void findsWithTheOptions_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWords");
        // Sorted start positions of all matches in "Wort Wortlaut wort Ärger € &#8594;". "Wort"
        // starts at 0, "Wortlaut" at 5, "wort" at 14, "Ä" at 19, "€" at 26 and the reference at
        // 30. A new row must count in bytes, not characters.
        QTest::addColumn<QList<int>>("starts");
        // Positions in the editor's UTF-8, where "Ä" takes two bytes and "€" three.
        QTest::newRow("any case") << QStringLiteral("wort") << false << false
                                  << QList<int>{0, 5, 14};
        QTest::newRow("case") << QStringLiteral("wort") << true << false << QList<int>{14};
        // "Wortlaut" at 5 drops out because the match would end inside the word; case still does
        // not matter, so 14 stays.
        QTest::newRow("whole words")
            << QStringLiteral("Wort") << false << true << QList<int>{0, 14};
        QTest::newRow("umlaut any case")
            << QStringLiteral("ÄRGER") << false << false << QList<int>{19};
        QTest::newRow("euro sign") << QStringLiteral("€") << false << false << QList<int>{26};
        QTest::newRow("arrow as its reference")
            << QStringLiteral("→") << false << false << QList<int>{30};
        QTest::newRow("missing") << QStringLiteral("fehlt") << false << false << QList<int>{};
    }

    void findsWithTheOptions()
    {
        QFETCH(QString, wanted);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWords);
        QFETCH(QList<int>, starts);
        typeIntoPage("Wort Wortlaut wort \xc4rger \x80 &#8594;");
        Form1->HPQT->SendScintilla(Sci::SCI_GOTOPOS, 0);
        dialog->Open();
        dialog->FindField->setText(wanted);
        dialog->MatchCase->setChecked(matchCase);
        dialog->WholeWords->setChecked(wholeWords);
        QList<int> found;
        // Searching wraps, so a start seen before means the round is complete: with matches at 0,
        // 5 and 14 the fourth click lands on 0 again and ends the loop. Four clicks are enough as
        // long as no row has more than three matches; a missing text ends it on the first.
        for (int i = 0; i < 4; ++i) {
            QTest::mouseClick(dialog->FindNextButton, Qt::LeftButton);
            const int start = int(Form1->HPQT->SendScintilla(Sci::SCI_GETSELECTIONSTART));
            if (selected().isEmpty() || found.contains(start))
                break;
            found << start;
        }
        // Makes the comparison independent of the match the round began with.
        std::sort(found.begin(), found.end());
        QCOMPARE(found, starts);
    }

    // Replacing goes in as typed text does: a character the page lacks as its reference, no
    // NUL. All replacements are one undo step, and the window tells how many there were.
    void replacesAsTypedTextAndAllAtOnce()
    {
        QByteArray text;
        for (int i = 0; i < 12; ++i)
            text += "a-b ";
        typeIntoPage(text);
        dialog->Open();
        dialog->FindField->setText(QStringLiteral("-"));
        dialog->ReplaceField->setText(QStringLiteral("→") + QChar(0) + QStringLiteral("ß"));
        QTest::mouseClick(dialog->ReplaceAllButton, Qt::LeftButton);
        QCOMPARE(dialog->Status->text(), QStringLiteral("12 Stellen ersetzt"));
        // QByteArray::replace changes text itself, so from here on it holds the replaced page. The
        // comparison after the undo therefore turns a copy of it back.
        QCOMPARE(page(), text.replace("-", "&#8594;\xdf"));

        QVERIFY(activate(Form1));
        // A single Ctrl+Z has to bring back all twelve hyphens; one undo step per replacement
        // would leave eleven of them replaced.
        pressInEditor(Qt::CTRL | Qt::Key_Z);
        QCOMPARE(page(), QByteArray(text).replace("&#8594;\xdf", "-"));

        dialog->Open();
        dialog->FindField->setText(QStringLiteral("A-B"));
        dialog->ReplaceField->setText(QStringLiteral("x"));
        // With the caret at the start and nothing selected, the first click has no match to
        // replace and may only look for one. "A-B" finds "a-b" because init() switched the case
        // option off.
        Form1->HPQT->SendScintilla(Sci::SCI_GOTOPOS, 0);
        QTest::mouseClick(dialog->ReplaceButton, Qt::LeftButton); // finds the first
        QCOMPARE(selected(), QByteArray("a-b"));
        QTest::mouseClick(dialog->ReplaceButton, Qt::LeftButton); // replaces it, finds the next
        QVERIFY(page().startsWith("x a-b "));
        QCOMPARE(selected(), QByteArray("a-b"));
        // "x" and the blank take positions 0 and 1, so the next match starts at 2. The search went
        // on behind the inserted text.
        QCOMPARE(Form1->HPQT->SendScintilla(Sci::SCI_GETSELECTIONSTART), 2);

        dialog->FindField->setText(QStringLiteral("fehlt"));
        QTest::mouseClick(dialog->ReplaceAllButton, Qt::LeftButton);
        QCOMPARE(dialog->Status->text(), QStringLiteral("Keine Stelle gefunden"));
    }

private:
    // Belongs to the program's windows, not to the test; init() fetches it anew from Form1 before
    // each test.
    FindReplace* dialog = nullptr;
    ModalAnswers answers;
};

QTEST_MAIN(TestFindReplace)
#include "tst_findreplace.moc"
