// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageCheckRunner.h"
#include "PageCheckWindow.h"
#include "TidyCheck.h"
#include "WindowTest.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>

#include <utility>
#include <vector>

using namespace pagoro;

namespace {

const std::string kHead = "<html>\r\n<head><title>Seite</title></head>\r\n<body>\r\n";
const std::string kFoot = "</body>\r\n</html>";

// Three findings: the open table (line 4), the stray </span> (line 5), the <img> outside a cell
// (line 6, after a tab).
const std::string kBroken =
    kHead + "<table>\r\n<tr><td>\xe4</span></td></tr>\r\n\t<img src=\"a.gif\">\r\n" + kFoot;

PageCheckWindow* checkWindow() { return Form1->PageCheck; }

QStringList listed()
{
    QStringList lines;
    for (int row = 0; row < checkWindow()->Findings->count(); ++row)
        lines << checkWindow()->Findings->item(row)->text();
    return lines;
}

// The marked ranges, as Scintilla holds them: start and length in the editor's text.
std::vector<std::pair<long, long>> marks()
{
    Memo* editor = Form1->HPQT;
    std::vector<std::pair<long, long>> ranges;
    if (editor->markIndicator(Memo::MarkLayer::Structure) < 0)
        return ranges;
    const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    for (long at = 0; at < length;) {
        const long end =
            editor->SendScintilla(QsciScintillaBase::SCI_INDICATOREND,
                                  editor->markIndicator(Memo::MarkLayer::Structure), at);
        if (editor->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                                  editor->markIndicator(Memo::MarkLayer::Structure), at))
            ranges.emplace_back(at, end - at);
        if (end <= at)
            break;
        at = end;
    }
    return ranges;
}

long position(int line, int column) { return Form1->HPQT->placePosition(line, column); }

long caret() { return Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS); }

// F7 in the main window, once it has the keyboard.
[[nodiscard]] bool checkWithF7()
{
    if (!QTest::qWaitFor([] { return QApplication::activeWindow() == Form1; }))
        return false;
    QTest::keyClick(Form1->windowHandle(), Qt::Key_F7);
    return QTest::qWaitForWindowActive(checkWindow()) && checkWindow()->isVisible();
}

QString status() { return checkWindow()->Status->text(); }

} // namespace

class TestPageCheckWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startWindows()); }
    void init() { QVERIFY(backToTheMainWindow()); }

    // F7 lists the findings in page order and marks each in the editor; the page stays as it was.
    void f7ListsAndMarksTheFindings()
    {
        Form1->HPQT->replaceText(kBroken);
        QVERIFY(checkWithF7());
        QTRY_COMPARE(status(), QStringLiteral("3 Fehler gefunden."));
        QCOMPARE(checkWindow()->windowTitle(), QStringLiteral("Seite prüfen"));
        QCOMPARE(listed(),
                 QStringList({QStringLiteral("Zeile 4, Spalte 1: <table> wird nicht geschlossen."),
                              QStringLiteral("Zeile 5, Spalte 10: </span> hat kein offenes "
                                             "Gegenstück und wird verworfen."),
                              QStringLiteral("Zeile 6, Spalte 2: <img> steht in <table> außerhalb "
                                             "einer Zelle.")}));
        // Each mark covers the tag at its place; "ä" is two bytes in the editor.
        const std::vector<std::pair<long, long>> expected = {
            {position(4, 1), 7}, {position(5, 10), 7}, {position(6, 2), 17}};
        QCOMPARE(marks(), expected);
        QCOMPARE(position(5, 10) - position(5, 1), 10L);
        QCOMPARE(Form1->HPQT->text(), kBroken);
        QCOMPARE(Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_CANUNDO), 0L);
        QCOMPARE(Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_INDICGETSTYLE,
                                            Form1->HPQT->markIndicator(Memo::MarkLayer::Structure)),
                 long(QsciScintillaBase::INDIC_SQUIGGLE));
    }

    void cleanPageSaysSo()
    {
        Form1->HPQT->replaceText(kHead + "<p>Hallo <b>Welt</b></p>\r\n" + kFoot);
        QVERIFY(checkWithF7());
        QTRY_COMPARE(status(), QStringLiteral("Keine Fehler gefunden."));
        QCOMPARE(listed(), QStringList());
        QVERIFY(marks().empty());
    }

    // Down and Enter, or a click, put the caret at the finding, scrolled into view, and give the
    // editor the keyboard; Escape closes the window.
    void enterAndClickGoToTheFinding()
    {
        std::string page = kHead;
        for (int i = 0; i < 300; ++i)
            page += "<p>Zeile</p>\r\n";
        page += "<div>\r\n" + std::string(400, 'x') + "</span>\r\n</div>\r\n" + kFoot;
        Form1->HPQT->replaceText(page);
        QVERIFY(checkWithF7());
        QTRY_COMPARE(status(), QStringLiteral("1 Fehler gefunden."));
        QCOMPARE(listed(), QStringList(QStringLiteral("Zeile 305, Spalte 401: </span> hat kein "
                                                      "offenes Gegenstück und wird verworfen.")));
        QTest::keyClick(checkWindow()->Findings, Qt::Key_Return);
        QTRY_VERIFY(Form1->HPQT->hasFocus());
        QCOMPARE(caret(), position(305, 401));
        const long firstVisible =
            Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        const long linesOnScreen = Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
        QVERIFY(firstVisible <= 304 && 304 < firstVisible + linesOnScreen);
        const QRect caretArea = Form1->HPQT->viewport()->rect();
        const long x =
            Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, caret());
        QVERIFY(x >= 0 && x < caretArea.width());

        Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
        QVERIFY(activate(checkWindow()));
        QListWidget* list = checkWindow()->Findings;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(0)).center());
        QTRY_COMPARE(caret(), position(305, 401));

        QVERIFY(activate(checkWindow()));
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!checkWindow()->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), Form1);
    }

    // The marks move with the text as it is edited, and go at the next check and at "Neu".
    void marksFollowTheTextAndGoAtTheNextCheckAndNeu()
    {
        Form1->HPQT->replaceText(kBroken);
        QVERIFY(checkWithF7());
        QTRY_COMPARE(status(), QStringLiteral("3 Fehler gefunden."));
        const long before = marks().front().first;
        QVERIFY(activate(Form1));
        Form1->HPQT->setFocus();
        Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
        QTest::keyClicks(Form1->HPQT, QStringLiteral("abc"));
        QCOMPARE(marks().size(), std::size_t(3));
        QCOMPARE(marks().front().first, before + 3);

        // Fixed by hand and checked again: nothing is left marked.
        Form1->HPQT->replaceText(kHead + "<p>gut</p>\r\n" + kFoot);
        QVERIFY(activate(Form1));
        QVERIFY(checkWithF7());
        QVERIFY(marks().empty());
        QTRY_COMPARE(status(), QStringLiteral("Keine Fehler gefunden."));

        Form1->HPQT->replaceText(kBroken);
        QVERIFY(activate(Form1));
        QVERIFY(checkWithF7());
        QTRY_COMPARE(marks().size(), std::size_t(3));
        QVERIFY(activate(Form1));
        Form1->Button1->click();
        QVERIFY(marks().empty());
        QVERIFY(!checkWindow()->isVisible());
    }

    // "Öffnen" replaces the page: a check still running is ended and its marks never come.
    void openingAPageEndsTheCheck()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("andere.html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(kBroken));
        file.close();
        Form1->HPQT->replaceText(kBroken);
        QVERIFY(checkWithF7());
        QVERIFY(activate(Form1));
        ModalAnswers answers;
        answers.expect(fileDialogAnswer(path));
        Form1->Button2->click();
        QVERIFY(answers.allAnswered());
        QVERIFY(!checkWindow()->isVisible());
        QVERIFY(!checkWindow()->findChild<PageCheckRunner*>()->isRunning());
        QVERIFY(marks().empty());
    }

    // The editor's menu: "Im Browser ansehen", "Seite prüfen" with its key, the find window, Öffnen
    // and Speichern, a separator, then the editor's own entries; the entry checks as F7 does.
    void theContextMenuEntryChecks()
    {
        Form1->HPQT->replaceText(kBroken);
        // The menu is read while it is up and closed by choosing the entry, whatever it holds:
        // a failed check in there would leave it open.
        // The menu's own separators go with it: only what they are is kept.
        QList<QAction*> entries;
        QList<bool> separators;
        QTimer::singleShot(0, this, [&entries, &separators] {
            if (!QTest::qWaitFor([] { return QApplication::activePopupWidget(); }, 5000))
                return;
            QWidget* shown = QApplication::activePopupWidget();
            entries = shown->actions();
            for (QAction* entry : std::as_const(entries))
                separators.append(entry->isSeparator());
            QTest::keyClick(shown, Qt::Key_Down);
            QTest::keyClick(shown, Qt::Key_Down);
            QTest::keyClick(shown, Qt::Key_Return);
        });
        const QPoint inside = Form1->HPQT->viewport()->rect().center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, inside,
                                    Form1->HPQT->viewport()->mapToGlobal(inside));
        QApplication::sendEvent(Form1->HPQT->viewport(), &menuEvent);
        const QList<QAction*> leading{Form1->PreviewAction, Form1->PageCheckAction,
                                      Form1->FindAction, Form1->OpenAction, Form1->SaveAction};
        QCOMPARE(entries.mid(0, leading.size()), leading);
        QVERIFY(separators.value(leading.size()));
        QCOMPARE(Form1->PageCheckAction->text(), QStringLiteral("Seite prüfen"));
        QCOMPARE(Form1->PageCheckAction->shortcut(), QKeySequence(Qt::Key_F7));
        QVERIFY(Form1->PageCheckAction->isShortcutVisibleInContextMenu());
        QTRY_COMPARE(status(), QStringLiteral("3 Fehler gefunden."));
    }

    // Tidy on 100,000 nested <div><b> runs far longer than the limit: the child is ended, the
    // window says so, and the editor takes typing all the while.
    void aCheckThatTakesTooLongIsEnded()
    {
        std::string page = kHead;
        for (int i = 0; i < 100000; ++i)
            page += "<div><b>";
        Form1->HPQT->replaceText(page);
        QVERIFY(checkWithF7());
        QVERIFY(activate(Form1));
        Form1->HPQT->setFocus();
        Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
        QTest::keyClicks(Form1->HPQT, QStringLiteral("frei"));
        QVERIFY(Form1->HPQT->text().starts_with("frei<html>"));
        QCOMPARE(status(), QStringLiteral("Die Seite wird geprüft …"));
        QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QStringLiteral("Prüfung abgebrochen")),
                                 int(PageCheckRunner::kTimeLimit.count()) + 30000);
        QCOMPARE(listed(), QStringList());
    }

    // Tidy runs out of stack on 100,000 nested <b><i>: only the child ends.
    void aCrashInTidyEndsOnlyTheCheck()
    {
        std::string page = kHead;
        for (int i = 0; i < 100000; ++i)
            page += "<b><i>";
        Form1->HPQT->replaceText(page);
        QVERIFY(checkWithF7());
        QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QStringLiteral("Prüfung abgebrochen")),
                                 int(PageCheckRunner::kTimeLimit.count()));
        QCOMPARE(Form1->HPQT->text(), page);
    }

    // A check started while another runs replaces it.
    void aNewerCheckEndsTheOlder()
    {
        std::string slow = kHead;
        for (int i = 0; i < 100000; ++i)
            slow += "<div><b>";
        Form1->HPQT->replaceText(slow);
        QVERIFY(checkWithF7());
        Form1->HPQT->replaceText(kBroken);
        QVERIFY(activate(Form1));
        QVERIFY(checkWithF7());
        QTRY_COMPARE(status(), QStringLiteral("3 Fehler gefunden."));
        QVERIFY(!checkWindow()->findChild<PageCheckRunner*>()->isRunning());
    }

    // Typed into while it is checked, the page is checked again as it is now: the places fit.
    void aPageChangedDuringItsCheckIsCheckedAgain()
    {
        std::string page = kHead + "</span>";
        while (page.size() < (4 << 20))
            page += "<p>Ein Absatz mit <b>fettem</b> Text und <a href=\"x.html\">Link</a>.</p>\r\n";
        page += kFoot;
        Form1->HPQT->replaceText(page);
        QVERIFY(checkWithF7());
        QVERIFY(activate(Form1));
        Form1->HPQT->setFocus();
        Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, position(4, 1));
        QTest::keyClicks(Form1->HPQT, QStringLiteral("ab"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("1 Fehler gefunden."), 30000);
        QCOMPARE(listed(), QStringList(QStringLiteral("Zeile 4, Spalte 3: </span> hat kein "
                                                      "offenes Gegenstück und wird verworfen.")));
        QCOMPARE(marks(), (std::vector<std::pair<long, long>>{{position(4, 3), 7}}));
    }

    // A declaration typed while the page is checked changes its encoding: the page is checked
    // again in the new one, so "ä" stays one column.
    void aPageWhoseEncodingChangedIsCheckedInTheNewOne()
    {
        std::string page = kHead + "\xe4</span>\r\n";
        while (page.size() < (4 << 20))
            page += "<p>Ein Absatz mit <b>fettem</b> Text und <a href=\"x.html\">Link</a>.</p>\r\n";
        Form1->HPQT->replaceText(page + kFoot);
        QCOMPARE(Form1->Document().GetEncoding(), Encoding::Windows1252);
        QVERIFY(checkWithF7());
        QVERIFY(activate(Form1));
        Form1->HPQT->setFocus();
        Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, position(2, 7));
        QTest::keyClicks(Form1->HPQT, QStringLiteral("<meta charset=\"utf-8\">"));
        QCOMPARE(Form1->Document().GetText().substr(0, 5), std::string("<html"));
        QCOMPARE(Form1->Document().GetEncoding(), Encoding::Utf8);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("1 Fehler gefunden."), 30000);
        QCOMPARE(listed(), QStringList(QStringLiteral("Zeile 4, Spalte 2: </span> hat kein "
                                                      "offenes Gegenstück und wird verworfen.")));
        QCOMPARE(marks(), (std::vector<std::pair<long, long>>{{position(4, 2), 7}}));
    }

    // A child of the checker, not of the program itself, waits before F7 and after each check;
    // the one that checked is gone.
    void aChildWaitsForEachCheck()
    {
        PageCheckRunner* runner = checkWindow()->findChild<PageCheckRunner*>();
        const QString checker = QFileInfo(QStringLiteral(PAGORO_CHECK_PROGRAM)).canonicalFilePath();
        const auto program = [](qint64 id) {
            return QFileInfo(QStringLiteral("/proc/%1/exe").arg(id)).canonicalFilePath();
        };
        QTRY_VERIFY(runner->waitingChildId() != 0);
        const qint64 first = runner->waitingChildId();
        QTRY_COMPARE(program(first), checker);
        Form1->HPQT->replaceText(kBroken);
        QVERIFY(checkWithF7());
        QTRY_COMPARE(status(), QStringLiteral("3 Fehler gefunden."));
        QTRY_VERIFY(runner->waitingChildId() != 0);
        QVERIFY(runner->waitingChildId() != first);
        QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(first)));
        QTRY_COMPARE(program(runner->waitingChildId()), checker);

        // Killed while it waits, it is replaced by the next check.
        QCOMPARE(::kill(pid_t(runner->waitingChildId()), SIGKILL), 0);
        QTRY_COMPARE(runner->waitingChildId(), 0);
        QVERIFY(activate(Form1));
        QVERIFY(checkWithF7());
        QTRY_COMPARE(status(), QStringLiteral("3 Fehler gefunden."));
        QTRY_VERIFY(runner->waitingChildId() != 0);
    }

    // The result counts once it is whole, whatever the child does after it: the window does not
    // wait for the child's end.
    void theResultCountsOnceItIsWhole()
    {
        QTemporaryDir dir;
        const QString lingering = dir.filePath(QStringLiteral("lingering-check"));
        const PageCheckResult expected = CheckPage(kBroken, Encoding::Windows1252);
        QFile result(lingering + QStringLiteral(".result"));
        QVERIFY(result.open(QIODevice::WriteOnly));
        QVERIFY(result.write(QByteArray::fromStdString(EncodeCheckResult(expected))) > 0);
        result.close();
        QFile script(lingering);
        QVERIFY(script.open(QIODevice::WriteOnly));
        QVERIFY(script.write("#!/bin/sh\ncat >/dev/null\ncat \"$0.result\"\nexec sleep 60\n") > 0);
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        PageCheckRunner::SetChildProgram(lingering);
        const auto restore = qScopeGuard(
            [] { PageCheckRunner::SetChildProgram(QStringLiteral(PAGORO_CHECK_PROGRAM)); });
        PageCheckRunner runner;
        QTRY_VERIFY(runner.waitingChildId() != 0);
        std::vector<PageCheckResult> results;
        int failures = 0;
        connect(&runner, &PageCheckRunner::finished, this,
                [&](const PageCheckResult& found) { results.push_back(found); });
        connect(&runner, &PageCheckRunner::failed, this, [&] { ++failures; });
        runner.start(kBroken, Encoding::Windows1252);
        QTRY_VERIFY_WITH_TIMEOUT(results.size() + failures > 0,
                                 int(PageCheckRunner::kTimeLimit.count()) + 30000);
        QCOMPARE(failures, 0);
        QCOMPARE(results, std::vector<PageCheckResult>{expected});
        QVERIFY(!runner.isRunning());
    }

    // The checker beside the program, as built, else where the package installs it.
    void theCheckerIsFoundBesideTheProgramOrInstalled()
    {
        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("usr/bin"));
        const QString libexec = root.filePath(QStringLiteral("usr/libexec/pagoro"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(libexec));
        const auto makeProgram = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) &&
                   file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        QVERIFY(makeProgram(libexec + QStringLiteral("/pagoro-check")));
        QCOMPARE(PageCheckRunner::FindChildProgram(bin), libexec + QStringLiteral("/pagoro-check"));
        QVERIFY(makeProgram(bin + QStringLiteral("/pagoro-check")));
        QCOMPARE(PageCheckRunner::FindChildProgram(bin), bin + QStringLiteral("/pagoro-check"));
    }

    // More than a thousand findings: the first thousand and a line saying how many more.
    void manyFindingsEndWithACount()
    {
        std::string page = kHead;
        for (int i = 0; i < 1200; ++i)
            page += "</span>\r\n";
        Form1->HPQT->replaceText(page + kFoot);
        QVERIFY(checkWithF7());
        QTRY_COMPARE(status(), QStringLiteral("1200 Fehler gefunden."));
        QCOMPARE(checkWindow()->Findings->count(), 1001);
        QCOMPARE(listed().last(), QStringLiteral("… und 200 weitere Fehler."));
        QCOMPARE(marks().size(), std::size_t(1000));
    }
};

int main(int argc, char* argv[])
{
    PageCheckRunner::SetChildProgram(QStringLiteral(PAGORO_CHECK_PROGRAM));
    QApplication app(argc, argv);
    TestPageCheckWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pagecheckwindow.moc"
