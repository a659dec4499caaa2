// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessibilityBus.h"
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
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QRadioButton>
#include <QtTest>

#include <optional>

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

// An object on the accessibility bus: the connection that serves it, and its path.
struct BusObject {
    QString service;
    QString path;
};

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
constexpr uint kLineStart = 5; // ATSPI_TEXT_BOUNDARY_LINE_START

// An announcement as a screen reader hears it; long texts by their start.
QString heardAs(const QString& kind, int start, int length, QString text)
{
    if (text.size() > 24)
        text = text.left(24) + QStringLiteral("...");
    text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return QStringLiteral("%1 %2 %3 %4").arg(kind).arg(start).arg(length).arg(text);
}

// A screen reader's view of the program: a connection of its own to the accessibility bus,
// over which it reads what Qt's bridge serves and hears the page editor's announcements.
class ScreenReader : public QObject {
    Q_OBJECT

public:
    bool Connect()
    {
        const QDBusMessage address =
            QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        if (address.type() != QDBusMessage::ReplyMessage)
            return false;
        bus_ = QDBusConnection::connectToBus(address.arguments().value(0).toString(),
                                             QStringLiteral("screen reader"));
        const QString events = QStringLiteral("org.a11y.atspi.Event.Object");
        return bus_.isConnected() &&
               bus_.connect({}, {}, events, QStringLiteral("TextChanged"), this,
                            SLOT(textChanged(QDBusMessage))) &&
               bus_.connect({}, {}, events, QStringLiteral("TextCaretMoved"), this,
                            SLOT(caretMoved(QDBusMessage)));
    }

    // The events a screen reader asks for; the program hears of them from the registry.
    bool Listen()
    {
        const BusObject registry{QStringLiteral("org.a11y.atspi.Registry"),
                                 QStringLiteral("/org/a11y/atspi/registry")};
        for (const char* event : {"Object:TextChanged", "Object:TextCaretMoved"})
            if (Call(registry, QStringLiteral("org.a11y.atspi.Registry"),
                     QStringLiteral("RegisterEvent"), {QString::fromLatin1(event)})
                    .type() != QDBusMessage::ReplyMessage)
                return false;
        return true;
    }

    // The program answers in this thread, so the call must not block it.
    QDBusMessage Call(const BusObject& object, const QString& interface, const QString& method,
                      const QVariantList& arguments = {})
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(object.service, object.path, interface, method);
        call.setArguments(arguments);
        QDBusPendingCall pending = bus_.asyncCall(call, 20000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 25000))
            return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
                                             method);
        return pending.reply();
    }

    QVariant Property(const BusObject& object, const QString& interface, const QString& name)
    {
        const QDBusMessage reply = Call(object, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QList<BusObject> Children(const BusObject& object)
    {
        QList<BusObject> children;
        const QDBusMessage reply = Call(object, kAccessible, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return children;
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            children.append({service, path.path()});
        }
        list.endArray();
        return children;
    }

    // Depth first from the desktop, as a screen reader's search by name: the first object with
    // a text that is called `name`.
    std::optional<BusObject> FindText(const QString& name)
    {
        return findTextBelow({QStringLiteral("org.a11y.atspi.Registry"),
                              QStringLiteral("/org/a11y/atspi/accessible/root")},
                             name, 0);
    }

    // Only the announcements of this object are kept.
    void HearOnly(const BusObject& object) { heard_ = object; }

    QStringList changes;
    QList<int> carets;

private slots:
    void textChanged(const QDBusMessage& message)
    {
        if (message.path() != heard_.path)
            return;
        const QVariantList a = message.arguments();
        changes << heardAs(a.value(0).toString(), a.value(1).toInt(), a.value(2).toInt(),
                           a.value(3).value<QDBusVariant>().variant().toString());
    }

    void caretMoved(const QDBusMessage& message)
    {
        if (message.path() == heard_.path)
            carets << message.arguments().value(1).toInt();
    }

private:
    std::optional<BusObject> findTextBelow(const BusObject& object, const QString& name, int depth)
    {
        if (depth > 0 && Property(object, kAccessible, QStringLiteral("Name")).toString() == name &&
            Call(object, kAccessible, QStringLiteral("GetInterfaces"))
                .arguments()
                .value(0)
                .toStringList()
                .contains(kText))
            return object;
        if (depth < 16)
            for (const BusObject& child : Children(object))
                if (auto found = findTextBelow(child, name, depth + 1))
                    return found;
        return std::nullopt;
    }

    QDBusConnection bus_{QString()};
    BusObject heard_;
};

// The page "<p>Grüße €</p>": fourteen characters, in UTF-8 twenty bytes.
const std::string kShortPage = "<p>Gr\xfc\xdf"
                               "e \x80</p>";
const QString kShortPageShown = QStringLiteral("<p>Grüße €</p>");

// A page of some 200 KB, more than Scintilla is given at once.
std::string longPage()
{
    std::string page;
    for (int line = 0; page.size() < 200000; ++line)
        page += "<tr><td>Zeile " + std::to_string(line) + " \xe4\xf6\xfc</td></tr>\r\n";
    return page;
}

// A page of one line of about 1 MB: table cells with umlauts, 18 characters each.
std::string lineOfCells()
{
    std::string page;
    while (page.size() < 1000000)
        page += "<td>Zelle \xe4\xf6\xfc</td>";
    return page;
}

enum class Change { Type, Backspace, AppendLineBreak, Load, Clear };

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startWindows());
        QTRY_VERIFY(QAccessible::isActive());
        QVERIFY(reader_.Connect());
        QVERIFY(reader_.Listen());
        QTRY_VERIFY_WITH_TIMEOUT((editor_ = reader_.FindText(QStringLiteral("HTML-Quelltext"))),
                                 20000);
        reader_.HearOnly(*editor_);
        // The program asks the registry what is listened to when it hears of a new listener.
        QTRY_VERIFY_WITH_TIMEOUT(caretHeardAfterMoving(), 20000);
    }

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
    // caret in characters, through Qt's accessibility interface, the one that Qt's AT-SPI bridge
    // serves.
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
        // With a screen reader listening, Qt's bridge offers each key to it first.
        QTRY_COMPARE(Form1->HPQT->text(), std::string("<p>Gr\xfc\xdfx"
                                                      "e \x80\r\nZeile 2"));
        QCOMPARE(text->cursorPosition(), 8);
        Form1->Button1->click();
    }

    // The same over the accessibility bus, as the screen reader gets it from Qt's bridge.
    void thePageSourceIsReadOverTheBus()
    {
        Form1->Document().SetText("<p>Gr\xfc\xdf"
                                  "e \x80\r\nZeile 2");
        const QString shown = QStringLiteral("<p>Grüße €\r\nZeile 2");
        QCOMPARE(reader_.Property(*editor_, kText, QStringLiteral("CharacterCount")).toInt(),
                 shown.size());
        QCOMPARE(reader_.Call(*editor_, kText, QStringLiteral("GetText"), {0, int(shown.size())})
                     .arguments()
                     .value(0)
                     .toString(),
                 shown);
        const QVariantList line =
            reader_.Call(*editor_, kText, QStringLiteral("GetTextAtOffset"), {15, kLineStart})
                .arguments();
        QCOMPARE(line.value(0).toString(), QStringLiteral("Zeile 2"));
        QCOMPARE(line.value(1).toInt(), 12);
        QCOMPARE(line.value(2).toInt(), shown.size());

        reader_.Call(*editor_, kText, QStringLiteral("SetCaretOffset"), {7});
        QCOMPARE(reader_.Property(*editor_, kText, QStringLiteral("CaretOffset")).toInt(), 7);
        QTest::keyClicks(Form1->HPQT, "x");
        QTRY_COMPARE(reader_.Property(*editor_, kText, QStringLiteral("CaretOffset")).toInt(), 8);
        QCOMPARE(reader_.Call(*editor_, kText, QStringLiteral("GetText"), {5, 9})
                     .arguments()
                     .value(0)
                     .toString(),
                 QStringLiteral("üßxe"));
        Form1->Button1->click();
    }

    // What a screen reader hears of each change to the page: once, where it happened (in
    // characters) and what it was. A loaded page is heard as one replacement, not piece by
    // piece; the caret's move is heard after the change.
    void eachChangeIsAnnouncedOnce_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("caretAfter");
        QTest::addColumn<QStringList>("heard");
        const QString page = kShortPageShown;
        QTest::newRow("typing") << Change::Type << 15 << QStringList{"insert 14 1 x"};
        QTest::newRow("backspace") << Change::Backspace << 13 << QStringList{"delete 13 1 >"};
        QTest::newRow("line break tag")
            << Change::AppendLineBreak << 18 << QStringList{"insert 14 4 <br>"};
        const QString loaded = QString::fromLatin1(longPage());
        QTest::newRow("load") << Change::Load << 0
                              << QStringList{heardAs("delete", 0, 14, page),
                                             heardAs("insert", 0, int(loaded.size()), loaded)};
        QTest::newRow("new page") << Change::Clear << 0
                                  << QStringList{heardAs("delete", 0, 14, page)};
    }

    void eachChangeIsAnnouncedOnce()
    {
        QFETCH(Change, change);
        QFETCH(int, caretAfter);
        QFETCH(QStringList, heard);
        // Everything announced before the caret's move to the end has been heard once it is.
        reader_.carets.clear();
        Form1->Document().SetText(kShortPage);
        Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        QTRY_VERIFY(reader_.carets.contains(int(kShortPageShown.size())));
        reader_.changes.clear();
        reader_.carets.clear();

        switch (change) {
        case Change::Type: QTest::keyClicks(Form1->HPQT, "x"); break;
        case Change::Backspace: QTest::keyClick(Form1->HPQT, Qt::Key_Backspace); break;
        case Change::AppendLineBreak: Form1->Button9->click(); break;
        case Change::Load: Form1->Document().SetText(longPage()); break;
        case Change::Clear: Form1->Button1->click(); break;
        }
        // The caret's move is announced after the change.
        QTRY_VERIFY_WITH_TIMEOUT(reader_.carets.contains(caretAfter), 20000);
        QCOMPARE(reader_.changes, heard);
        Form1->Button1->click();
    }

    // At the end of a long line, a screen reader hears each key where it is, and what counts the
    // place goes over the keys, not over the line.
    void keysAtTheEndOfALongLineCountOnlyThemselves()
    {
        const std::string line = lineOfCells();
        const int length = int(line.size());
        reader_.carets.clear();
        Form1->Document().SetText(line);
        Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        QTRY_VERIFY_WITH_TIMEOUT(reader_.carets.contains(length), 20000);
        reader_.changes.clear();
        reader_.carets.clear();
        const std::size_t before = Form1->HPQT->Offsets().Walked();

        QTest::keyClicks(Form1->HPQT, "abc");
        QTest::keyClick(Form1->HPQT, Qt::Key_Backspace);
        QTest::sendKeyEvent(QTest::Click, Form1->HPQT, Qt::Key_unknown, QStringLiteral("ä"),
                            Qt::NoModifier);
        QTRY_VERIFY_WITH_TIMEOUT(reader_.carets.endsWith(length + 3), 20000);
        QCOMPARE(reader_.changes,
                 QStringList({heardAs("insert", length, 1, QStringLiteral("a")),
                              heardAs("insert", length + 1, 1, QStringLiteral("b")),
                              heardAs("insert", length + 2, 1, QStringLiteral("c")),
                              heardAs("delete", length + 2, 1, QStringLiteral("c")),
                              heardAs("insert", length + 2, 1, QStringLiteral("ä"))}));
        QCOMPARE(reader_.Property(*editor_, kText, QStringLiteral("CaretOffset")).toInt(),
                 length + 3);
        QVERIFY2(Form1->HPQT->Offsets().Walked() - before < 1000,
                 qPrintable(QString::number(Form1->HPQT->Offsets().Walked() - before)));
        Form1->Button1->click();
    }

private:
    bool caretHeardAfterMoving()
    {
        if (!reader_.carets.isEmpty())
            return true;
        Form1->Document().SetText("<p>");
        Form1->HPQT->SendScintilla(
            QsciScintillaBase::SCI_GOTOPOS,
            Form1->HPQT->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) ? 0 : 1);
        return false;
    }

    ScreenReader reader_;
    std::optional<BusObject> editor_;
};

int main(int argc, char** argv)
{
    AccessibilityBus bus;
    std::string error;
    if (!bus.Start(error)) {
        qCritical("No accessibility bus: %s", error.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
