// SPDX-License-Identifier: GPL-3.0-or-later
// The quiet line of the empty page: where the page that "Neu" cleared went, and at start how many
// pages of programs that have ended the recovery folder keeps. Drawn, never text of the page.
#include "RecoveryFolder.h"
#include "WindowTest.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

#include <fcntl.h>
#include <unistd.h>

using namespace pagoro;

namespace {

const QString kPreviousPage =
    QStringLiteral("Die vorige Seite ist gesichert: Öffnen, dann Wiederherstellung.");

QString recoveryFolder() { return QFile::decodeName(RecoveryFolderPath().c_str()); }

void emptyRecoveryFolder()
{
    QDir folder(recoveryFolder());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        QVERIFY(folder.remove(name));
}

// Pixels of another colour than the background's in the band of the first line, from x = 10 on:
// the caret, at the start, is left out.
int drawnPixels()
{
    const QImage image = Form1->HPQT->viewport()->grab().toImage();
    const QRgb background = image.pixel(image.width() - 2, image.height() - 2);
    const int height = int(Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    int drawn = 0;
    for (int y = 0; y < height && y < image.height(); ++y)
        for (int x = 10; x < image.width() - 20; ++x)
            drawn += image.pixel(x, y) != background;
    return drawn;
}

} // namespace

using Step = std::function<void(ModalAnswers&)>;
Q_DECLARE_METATYPE(Step)

class TestQuietLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        emptyRecoveryFolder();
        QVERIFY(startWindows());
    }

    void cleanupTestCase() { DestroyForms(); }

    void init() { QVERIFY(backToTheMainWindow()); }

    // "Neu" keeps the typed page: the line shows, over an empty page, and is the editor's
    // description. The step ends it.
    void theLineGoesAtTheFirstKeyPieceOpenOrNew_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<std::string>("page"); // after the step
        QTest::newRow("a key that moves")
            << Step([](ModalAnswers&) { QTest::keyClick(Form1->HPQT, Qt::Key_Right); })
            << std::string();
        QTest::newRow("a typed key")
            << Step([](ModalAnswers&) { QTest::keyClick(Form1->HPQT, Qt::Key_A); })
            << std::string("a");
        QTest::newRow("a piece") << Step([](ModalAnswers&) {
            QTest::mouseClick(Form1->Button11, Qt::LeftButton);
        }) << std::string("<hr>");
        QTest::newRow("Öffnen") << Step([this](ModalAnswers& answers) {
            const QString file = dir_.filePath(QStringLiteral("leer.html"));
            QFile(file).open(QIODevice::WriteOnly);
            answers.expect(fileDialogAnswer(file));
            QTest::mouseClick(Form1->Button2, Qt::LeftButton);
            QVERIFY(answers.allAnswered());
        }) << std::string();
        QTest::newRow("Neu") << Step([](ModalAnswers&) {
            QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        }) << std::string();
    }

    void theLineGoesAtTheFirstKeyPieceOpenOrNew()
    {
        QFETCH(Step, step);
        QFETCH(std::string, page);
        typeIntoPage("<p>Meine Seite");
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(Form1->HPQT->text(), std::string());
        QCOMPARE(Form1->HPQT->QuietLine(), kPreviousPage);
        QCOMPARE(Form1->HPQT->accessibleDescription(), kPreviousPage);
        QTRY_VERIFY(drawnPixels() > 50);
        ModalAnswers answers;

        step(answers);

        QCOMPARE(Form1->HPQT->text(), page);
        QCOMPARE(Form1->HPQT->QuietLine(), QString());
        QCOMPARE(Form1->HPQT->accessibleDescription(), QString());
        if (page.empty())
            QTRY_COMPARE(drawnPixels(), 0);
    }

    // The line is never saved; a saved or empty page that "Neu" clears keeps nothing to tell of.
    void theLineIsNoTextOfThePage()
    {
        const QString file = dir_.filePath(QStringLiteral("seite.html"));
        typeIntoPage("<p>Meine Seite");
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(Form1->HPQT->QuietLine(), kPreviousPage);
        ModalAnswers answers;
        answers.expect(fileDialogAnswer(file));
        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        QVERIFY(answers.allAnswered());
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray());
        typeIntoPage("<p>gesichert");
        answers.expect(fileDialogAnswer(file));
        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        QVERIFY(answers.allAnswered());
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(Form1->HPQT->QuietLine(), QString());
    }

    // The program starts with kept pages of programs that have ended in the folder, and one that
    // a running program holds in its lock.
    void atStartTheLineCountsThePagesOfEndedPrograms_data()
    {
        QTest::addColumn<int>("ended");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("line");
        const QString next = QStringLiteral(": Öffnen, dann Wiederherstellung.");
        QTest::newRow("none") << 0 << false << QString();
        QTest::newRow("one") << 1 << false << QStringLiteral("1 Seite ist gesichert") + next;
        QTest::newRow("three and a running program's")
            << 3 << true << QStringLiteral("3 Seiten sind gesichert") + next;
        QTest::newRow("only a running program's") << 0 << true << QString();
    }

    void atStartTheLineCountsThePagesOfEndedPrograms()
    {
        QFETCH(int, ended);
        QFETCH(bool, running);
        QFETCH(QString, line);
        DestroyForms();
        emptyRecoveryFolder();
        const int folder = OpenRecoveryFolder(RecoveryFolderPath());
        QVERIFY(folder >= 0);
        const auto closeFolder = qScopeGuard([&] { ::close(folder); });
        const std::time_t now = std::time(nullptr);
        for (int page = 0; page < ended; ++page)
            QVERIFY(!CreateKeptFile(folder, now - 60).empty());
        RecoveryLock other;
        if (running) {
            const std::string held = CreateKeptFile(folder, now - 60);
            QVERIFY(!held.empty());
            other.Name(folder, held);
        }

        QVERIFY(startWindows());

        QCOMPARE(Form1->HPQT->QuietLine(), line);
        QCOMPARE(Form1->HPQT->accessibleDescription(), line);
        QCOMPARE(Form1->HPQT->text(), std::string());
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(TestQuietLine)
#include "tst_quietline.moc"
