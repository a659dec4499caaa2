// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "LineEdit.h"
#include "Memo.h"
#include "PushButton.h"
#include "Shell.h"
#include "Unit1.h"
#include "Unit5.h"
#include "Unit7.h"
#include "WindowTest.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace pagoro;

namespace {

// A failing QVERIFY in a helper returns from the helper alone: the test is marked as failed, but
// the caller's next lines still run. The same goes for pickPicture.
void showAndActivate(Form* form)
{
    ShowDialog(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
}

// On the round mark: the rest of an option's width is no place to click.
void clickOption(QRadioButton* option)
{
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

// Types into a field that gets the focus by Tab, so the typing replaces its text.
void typeInto(LineEdit* field, const QString& text)
{
    // The Tab reason makes the field select its whole text, and Delete then empties it. That is
    // why an empty text also works: the loop sends nothing and the field stays empty.
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Delete);
    // Each character is sent as the text of a key event with no particular key, so that "ü" and
    // "ß" arrive too, for which there is no plain ASCII key to click.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Needs a name that is in the list: value(0) gives null when nothing matches, and QVERIFY stops
// before the item is used. The last check shows that a click on the list puts the name into the
// field which the link is later built from.
void pickPicture(const QString& name)
{
    QListWidget* files = Form5->FileListBox1;
    QListWidgetItem* item = files->findItems(name, Qt::MatchExactly).value(0);
    QVERIFY(item);
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(item).center());
    QCOMPARE(Form5->Edit1->text(), name);
}

QByteArray documentText() { return QByteArray::fromStdString(Form1->Document().GetText()); }

} // namespace

class TestLinkDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(folder_.isValid());
        for (const char* name : {"b.JPG", "logo.gif"}) {
            QFile file(folder_.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The files are made and their folder becomes the current one before the windows start, so
        // that Form5's list can show them. The files stay empty because the tests use just their
        // names.
        QVERIFY(QDir::setCurrent(folder_.path()));
        QVERIFY(startWindows());
    }

    void cleanupTestCase() { DestroyForms(); }

    void init() { QVERIFY(backToTheMainWindow()); }

    // Runs first: the dialog's first activation, through the main window's "Link".
    void startsEmptyWithTextSelectedAndTheFocusInTheLinkText()
    {
        // QtTest runs the slots in the order they are declared. The checks for empty fields hold
        // only while no other test has typed into Form7, since its values outlive hiding.
        QTest::mouseClick(Form1->Button7, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(Form7));
        QCOMPARE(QApplication::focusWidget(), Form7->Edit1);
        QCOMPARE(Form7->windowTitle(), QStringLiteral("Link"));
        QCOMPARE(Form7->Label1->text(), QStringLiteral("Verweistext eingeben:"));
        QCOMPARE(Form7->Label2->text(), QStringLiteral("Verweisziel eingeben:"));
        QCOMPARE(Form7->Button1->text(), QStringLiteral("O.K"));
        QCOMPARE(Form7->normal->text(), QStringLiteral("Text"));
        QCOMPARE(Form7->bild->text(), QStringLiteral("Bild"));
        QVERIFY(Form7->normal->isChecked());
        QVERIFY(!Form7->bild->isChecked());
        QCOMPARE(Form7->Edit1->text(), QString());
        QCOMPARE(Form7->Edit2->text(), QString());
    }

    // Before any picture is picked: Form5's field still holds the mask.
    void pictureLinkWithNothingPickedTakesTheMaskText()
    {
        // Must stay ahead of linksTakeTheirFieldsByteForByte, whose picture rows put b.JPG into
        // Form5's field; after that the mask text would be gone from the link.
        showAndActivate(Form7);
        typeInto(Form7->Edit2, QStringLiteral("ziel.html"));
        clickOption(Form7->bild);
        QVERIFY(Form5->isVisible());
        QTest::mouseClick(Form7->Button1, Qt::LeftButton);
        QCOMPARE(documentText(),
                 QByteArray("<a href=\"ziel.html\"><img src=\"*.jpg;*.gif\"></a>\r\n"));
        QVERIFY(!Form7->isVisible());
        // The chosen option outlives the dialog's hiding, so it is set back for the tests that
        // follow, most of which expect a text link.
        clickOption(Form7->normal);
    }

    void tabRunsToTheSelectedOptionOnly_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::newRow("Text selected") << false;
        QTest::newRow("Bild selected") << true;
    }

    void tabRunsToTheSelectedOptionOnly()
    {
        QFETCH(bool, picture);
        // Choosing the picture option can bring up Form5, so the option is clicked first and Form7
        // activated afterwards; otherwise the Tab keys could start with the wrong window active.
        clickOption(picture ? Form7->bild : Form7->normal);
        showAndActivate(Form7);
        QRadioButton* selected = picture ? Form7->bild : Form7->normal;
        Form7->Edit1->setFocus(Qt::TabFocusReason);
        // One full round from the link text: target, O.K, the checked option, and back to the link
        // text. The option not checked must be passed over, or the fourth Tab would end on a radio
        // button.
        for (QWidget* next : QWidgetList{Form7->Edit2, Form7->Button1, selected, Form7->Edit1}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // The class name in the message tells which stop was expected when the round breaks
            // off.
            QVERIFY2(QApplication::focusWidget() == next, next->metaObject()->className());
        }
        // Backwards, too, the group is entered at its checked option, whichever of the two that
        // is.
        QTest::keyClick(Form7->Edit1, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), selected);
        clickOption(Form7->normal);
    }

    void linksTakeTheirFieldsByteForByte_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("text") << false << "Start"
                              << "index.html" << QByteArray("<a href=\"index.html\">Start</a>\r\n");
        QTest::newRow("text, both empty") << false << ""
                                          << "" << QByteArray("<a href=\"\"></a>\r\n");
        // The row's text is read as UTF-8, but the page must hold "ü" and "ß" as the single bytes
        // FC and DF. The literal is split after \xdf because the "e" that follows would be read as
        // another hex digit.
        QTest::newRow("text, blanks and umlauts kept")
            << false << " Grüße "
            << "a b.html"
            << QByteArray("<a href=\"a b.html\"> Gr\xfc\xdf"
                          "e </a>\r\n");
        // In picture mode an img element stands where the link text would, and the file name keeps
        // its capitals.
        QTest::newRow("picture, link text ignored")
            << true << "ignored"
            << "seite.html" << QByteArray("<a href=\"seite.html\"><img src=\"b.JPG\"></a>\r\n");
        QTest::newRow("picture, empty target")
            << true << ""
            << "" << QByteArray("<a href=\"\"><img src=\"b.JPG\"></a>\r\n");
    }

    void linksTakeTheirFieldsByteForByte()
    {
        QFETCH(bool, picture);
        QFETCH(QString, text);
        QFETCH(QString, target);
        QFETCH(QByteArray, expected);
        showAndActivate(Form7);
        typeInto(Form7->Edit1, text);
        typeInto(Form7->Edit2, target);
        if (picture) {
            clickOption(Form7->bild);
            QVERIFY(QTest::qWaitForWindowActive(Form5));
            pickPicture(QStringLiteral("b.JPG"));
            QTest::mouseClick(Form5->Button2, Qt::LeftButton); // "Bild als Link" only hides
            QVERIFY(!Form5->isVisible());
            // Using the picture as a link must write nothing into the page yet; the whole link
            // goes in with Form7's O.K.
            QCOMPARE(documentText(), QByteArray());
            // Form5 had taken the activation, so Form7 has to be made active again before its
            // button is clicked.
            QVERIFY(activate(Form7));
        }
        QTest::mouseClick(Form7->Button1, Qt::LeftButton);
        QCOMPARE(documentText(), expected);
        QVERIFY(!Form7->isVisible());
        clickOption(Form7->normal);
    }

    // Picks b.JPG and confirms it, then picks logo.gif without confirming. The link must name
    // logo.gif, which shows that O.K reads Form5's field at that moment and not a name stored
    // earlier.
    void pictureIsReadWhenOkIsPressed()
    {
        showAndActivate(Form7);
        typeInto(Form7->Edit2, QStringLiteral("z.html"));
        clickOption(Form7->bild);
        pickPicture(QStringLiteral("b.JPG"));
        QTest::mouseClick(Form5->Button2, Qt::LeftButton);
        // A name changed in Form5 afterwards is the one the link gets.
        showAndActivate(Form5);
        pickPicture(QStringLiteral("logo.gif"));
        QTest::mouseClick(Form7->Button1, Qt::LeftButton);
        QCOMPARE(documentText(), QByteArray("<a href=\"z.html\"><img src=\"logo.gif\"></a>\r\n"));
        // Form5 was open: it stays so, unchanged.
        QVERIFY(Form5->isVisible());
        QCOMPARE(Form5->Edit1->text(), QStringLiteral("logo.gif"));
        clickOption(Form7->normal);
    }

    void bildShowsThePictureDialogOnlyWhenItBecomesSelected()
    {
        showAndActivate(Form7);
        clickOption(Form7->bild);
        QVERIFY(QTest::qWaitForWindowActive(Form5));
        // Hidden by hand, so that if Form5 is visible after the next click, that click alone has
        // shown it.
        HideDialog(Form5);
        QVERIFY(activate(Form7));

        clickOption(Form7->bild); // already selected
        QVERIFY(Form7->bild->isChecked());
        QVERIFY(!Form5->isVisible());

        clickOption(Form7->normal);
        QVERIFY(!Form5->isVisible());
        QCOMPARE(documentText(), QByteArray());

        // Going from text to picture again is a new selection and shows Form5 once more, with
        // Form7 left open beside it.
        clickOption(Form7->bild);
        QVERIFY(QTest::qWaitForWindowActive(Form5));
        QVERIFY(Form7->isVisible());
        clickOption(Form7->normal);
    }

    void valuesStayAfterHidingAndShowing()
    {
        showAndActivate(Form7);
        typeInto(Form7->Edit1, QStringLiteral("Mehr"));
        typeInto(Form7->Edit2, QStringLiteral("mehr.html"));
        clickOption(Form7->bild);
        // Choosing the picture option brought up Form5, so Form7 is made active again for its O.K.
        QVERIFY(activate(Form7));
        QTest::mouseClick(Form7->Button1, Qt::LeftButton);
        QVERIFY(!Form7->isVisible());

        QTest::mouseClick(Form1->Button7, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(Form7));
        QCOMPARE(Form7->Edit1->text(), QStringLiteral("Mehr"));
        QCOMPARE(Form7->Edit2->text(), QStringLiteral("mehr.html"));
        QVERIFY(Form7->bild->isChecked());
        QVERIFY(!Form7->normal->isChecked());
        clickOption(Form7->normal);
    }

    void bufferFullKeepsTheDialogOpenWithItsValues()
    {
        showAndActivate(Form7);
        typeInto(Form7->Edit1, QStringLiteral("Lang"));
        typeInto(Form7->Edit2, QStringLiteral("lang.html"));
        // The link `<a href="lang.html">Lang</a>` with its line end takes 30 bytes, so it cannot
        // fit into 10. The page must then stay empty: no part of the link may go in.
        Form1->HPQT->setCapacity(10);
        ModalAnswers answers;
        const ModalBox box = clickAndCatchModal(Form7->Button1, answers);
        QCOMPARE(box.text, QStringLiteral("Text überschreitet Memo-Kapazität."));
        QVERIFY(Form7->isVisible());
        QCOMPARE(Form7->Edit1->text(), QStringLiteral("Lang"));
        QCOMPARE(Form7->Edit2->text(), QStringLiteral("lang.html"));
        QVERIFY(Form7->normal->isChecked());
        QCOMPARE(documentText(), QByteArray());
    }

    void enterAcceptsOnlyOnOk_data()
    {
        QTest::addColumn<QWidget*>("focused");
        // Data functions run after initTestCase, so the form's widgets exist here. The casts are
        // needed because QtTest wants each value to have exactly the column's type.
        QTest::addColumn<bool>("accepts");
        QTest::newRow("link text") << static_cast<QWidget*>(Form7->Edit1) << false;
        QTest::newRow("target") << static_cast<QWidget*>(Form7->Edit2) << false;
        QTest::newRow("option") << static_cast<QWidget*>(Form7->normal) << false;
        QTest::newRow("O.K") << static_cast<QWidget*>(Form7->Button1) << true;
    }

    void enterAcceptsOnlyOnOk()
    {
        QFETCH(QWidget*, focused);
        QFETCH(bool, accepts);
        showAndActivate(Form7);
        typeInto(Form7->Edit1, QStringLiteral("a"));
        typeInto(Form7->Edit2, QStringLiteral("b"));
        // Comes after the typing, since typeInto moves the focus to the fields it fills.
        focused->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(documentText(), accepts ? QByteArray("<a href=\"b\">a</a>\r\n") : QByteArray());
        // Accepting both writes the link and hides the dialog; Return anywhere else must do
        // neither.
        QCOMPARE(Form7->isVisible(), !accepts);
    }

private:
    // Deletes the folder with its files when the test object goes. It is a member because the
    // folder stays the current directory for the whole run.
    QTemporaryDir folder_;
};

QTEST_MAIN(TestLinkDialog)
#include "tst_linkdialog.moc"
