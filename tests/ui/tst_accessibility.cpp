// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "LineEdit.h"
#include "Memo.h"
#include "PushButton.h"
#include "Shell.h"
#include "SpinEdit.h"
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

#include <QAccessible>
#include <QRadioButton>
#include <QtTest>

using namespace pagoro;

namespace {

QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// What a screen reader's search by role and name finds below root, depth first.
QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                     const QString& name)
{
    if (root->role() == role && root->text(QAccessible::Name) == name)
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* child = root->child(i))
            if (QAccessibleInterface* found = findAccessible(child, role, name))
                return found;
    return nullptr;
}

// Presses a button the way an assistive tool does, through its accessible press action.
void pressAccessible(QWidget* window, const QString& caption)
{
    QAccessibleInterface* button =
        findAccessible(QAccessible::queryAccessibleInterface(window), QAccessible::Button, caption);
    QVERIFY2(button, qPrintable(caption));
    QVERIFY(button->actionInterface());
    QVERIFY(button->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// The controls that Tab can reach; a control that hands its focus on is represented by the
// widget that takes it.
QList<QWidget*> focusableControls(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            controls << w;
    return controls;
}

QString describe(QWidget* w)
{
    const QRect g = w->geometry();
    return QStringLiteral("%1 at %2,%3 %4x%5")
        .arg(QString::fromLatin1(w->metaObject()->className()))
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height());
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startWindows()); }

    void cleanupTestCase() { DestroyForms(); }

    void everyFocusableControlHasAName_data()
    {
        QTest::addColumn<QWidget*>("window");
        const QList<QWidget*> windows{Form1, Form2, Form3, Form4,  Form5,  Form6,
                                      Form7, Form8, Form9, Form10, Form11, Form12};
        for (QWidget* window : windows)
            QTest::addRow("%s %s", window->metaObject()->className(),
                          qPrintable(window->windowTitle()))
                << window;
    }

    void everyFocusableControlHasAName()
    {
        QFETCH(QWidget*, window);
        const QList<QWidget*> controls = focusableControls(window);
        QVERIFY(!controls.isEmpty());
        QStringList unnamed;
        for (QWidget* control : controls)
            if (accessibleName(control).trimmed().isEmpty())
                unnamed << describe(control);
        QCOMPARE(unnamed, QStringList());
    }

    void controlsAreNamedByTheirCaptionOrLabel_data()
    {
        QTest::addColumn<QWidget*>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("main window: first button") << (QWidget*)Form1->Button1 << "Neu";
        QTest::newRow("main window: button in the scroll box")
            << (QWidget*)Form1->Button13 << "Tabelle";
        QTest::newRow("title") << (QWidget*)Form2->Edit1 << "Homepage-Titel Eingeben:";
        QTest::newRow("composer option") << (QWidget*)Form3->normal << "Normaler Text";
        QTest::newRow("link text") << (QWidget*)Form7->Edit1 << "Verweistext eingeben:";
        QTest::newRow("link target") << (QWidget*)Form7->Edit2 << "Verweisziel eingeben:";
        QTest::newRow("link O.K") << (QWidget*)Form7->Button1 << "O.K";
        QTest::newRow("link picture option") << (QWidget*)Form7->bild << "Bild";
        const QString height = QStringLiteral("Höhe: (für Automatik=\"\")");
        const QString width = QStringLiteral("Breite: (für Automatik=\"\")");
        const QString border = QStringLiteral("Rahmendicke");
        const QList<SizedTagForm*> sized{Form9, Form10, Form11};
        for (SizedTagForm* form : sized) {
            const QByteArray caption = form->windowTitle().toUtf8();
            QTest::addRow("%s height", caption.data()) << (QWidget*)form->Edit2 << height;
            QTest::addRow("%s width", caption.data()) << (QWidget*)form->Edit1 << width;
            QTest::addRow("%s border", caption.data())
                << (QWidget*)form->SpinEdit1->field() << border;
        }
        QTest::newRow("marquee speed")
            << (QWidget*)Form12->SpinEdit1->field() << "Scrollgeschwindigkeit";
        QTest::newRow("marquee delay") << (QWidget*)Form12->SpinEdit2->field() << "Scrollmoment";
        QTest::newRow("marquee text") << (QWidget*)Form12->Edit1 << "Text:";
    }

    void controlsAreNamedByTheirCaptionOrLabel()
    {
        QFETCH(QWidget*, control);
        QFETCH(QString, name);
        QCOMPARE(accessibleName(control), name);
    }

    // A screen reader user finds "Tabelle" in the main window, accepts the table dialog with
    // "O.K" and clears the page with "Neu", all by name.
    void buttonsAreFoundAndPressedByName()
    {
        Form1->Button1->click();
        Form9->SpinEdit1->setText(QStringLiteral("2"));

        pressAccessible(Form1, QStringLiteral("Tabelle"));
        QTRY_VERIFY(Form9->isVisible());

        pressAccessible(Form9, QStringLiteral("O.K"));
        QTRY_VERIFY(Form9->isHidden());
        QVERIFY(Form1->HPQT->text().starts_with("<table border=2"));

        pressAccessible(Form1, QStringLiteral("Neu"));
        QTRY_COMPARE(Form1->HPQT->text(), std::string());
    }

    // The page source as a screen reader reads it: found by role and name, its text, lines and
    // caret in characters. Read here through Qt's accessibility interface, the one that Qt's
    // AT-SPI bridge serves: the X server of the tests has no accessibility bus to read it over.
    void thePageSourceIsReadable()
    {
        Form1->Document().SetText("<p>Gr\xfc\xdf"
                                  "e \x80\r\nZeile 2");
        QAccessibleInterface* editor =
            findAccessible(QAccessible::queryAccessibleInterface(Form1), QAccessible::EditableText,
                           QStringLiteral("HTML-Quelltext"));
        QVERIFY(editor);
        QAccessibleTextInterface* text = editor->textInterface();
        QVERIFY(text);
        const QString shown = QStringLiteral("<p>Grüße €\r\nZeile 2");
        QCOMPARE(text->characterCount(), shown.size());
        QCOMPARE(text->text(0, text->characterCount()), shown);
        int start = 0, end = 0;
        QCOMPARE(text->textAtOffset(15, QAccessible::LineBoundary, &start, &end),
                 QStringLiteral("Zeile 2"));
        QCOMPARE(start, 12);
        QCOMPARE(end, shown.size());

        text->setCursorPosition(7);
        QCOMPARE(text->cursorPosition(), 7);
        QTest::keyClicks(Form1->HPQT, "x");
        QCOMPARE(Form1->HPQT->text(), std::string("<p>Gr\xfc\xdfx"
                                                  "e \x80\r\nZeile 2"));
        QCOMPARE(text->cursorPosition(), 8);
        Form1->Button1->click();
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
