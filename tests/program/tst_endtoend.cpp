// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Windows.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

// The built program as a user meets it: started as its own process and driven only by real
// pointer and key events that xdotool sends through the X server's test extension. The windows
// have no frames and keep their designed positions (no window manager), so controls are clicked
// at their designed places, relative to their window.

namespace {

using namespace std::chrono_literals;

constexpr auto kWindowTimeout = 15s;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The X server's windows and input, from outside the program.
class Desktop {
public:
    using Window = std::uint32_t;

    // A key would repeat if xdotool were held up between press and release on a busy machine.
    Desktop()
    {
        const std::uint32_t off = XCB_AUTO_REPEAT_MODE_OFF;
        xcb_change_keyboard_control(connection_, XCB_KB_AUTO_REPEAT_MODE, &off);
        bindGermanLetters();
        xcb_flush(connection_);
    }
    ~Desktop() { xcb_disconnect(connection_); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    Window waitForWindow(const QString& caption)
    {
        std::optional<Window> window;
        waitUntil([&] { return (window = windows_.mappedWindow(caption)).has_value(); },
                  "window \"" + caption + "\" to appear");
        return *window;
    }

    // A window shown by the program is also activated by it: keys go there from then on.
    Window waitForActiveWindow(const QString& caption)
    {
        const Window window = waitForWindow(caption);
        waitUntil([&] { return focusWindow() == window; },
                  "window \"" + caption + "\" to be active");
        return window;
    }

    void waitUntilGone(const QString& caption)
    {
        waitUntil([&] { return !windows_.mappedWindow(caption); },
                  "window \"" + caption + "\" to close");
    }

    // Without a window manager a click does not activate a window; this does what the user's
    // window manager would.
    void activate(Window window)
    {
        xdotool({"windowfocus", "--sync", QString::number(window)});
        waitUntil([&] { return focusWindow() == window; }, "the window to be active");
    }

    void click(Window window, QPoint at)
    {
        xdotool({"mousemove", "--window", QString::number(window), QString::number(at.x()),
                 QString::number(at.y()), "click", "1"});
    }

    // Wheel clicks up (button 4) or down (button 5) with the pointer at the given place.
    void wheel(Window window, QPoint at, int button)
    {
        xdotool({"mousemove", "--window", QString::number(window), QString::number(at.x()),
                 QString::number(at.y()), "click", "--repeat", "5", QString::number(button)});
    }

    void type(const QString& text) { xdotool({"type", "--delay", "12", text}); }
    void key(const QString& keys) { xdotool({"key", keys}); }

private:
    // The US keyboard of the X server has no umlauts; xdotool would bind each one to a spare
    // key just while typing it, and a program that has not yet read the changed keyboard then
    // loses the letter. So the letters get keys of their own before the program starts.
    void bindGermanLetters()
    {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        const auto reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        if (!reply)
            throw std::runtime_error("cannot read the keyboard mapping");
        const int perKey = reply->keysyms_per_keycode;
        std::vector<xcb_keysym_t> keysyms(xcb_get_keyboard_mapping_keysyms(reply),
                                          xcb_get_keyboard_mapping_keysyms(reply) + count * perKey);
        std::free(reply);

        // Lower and upper case: ä, ö, ü, ß.
        const std::pair<xcb_keysym_t, xcb_keysym_t> letters[] = {
            {0xe4, 0xc4}, {0xf6, 0xd6}, {0xfc, 0xdc}, {0xdf, 0xdf}};
        int key = count;
        for (const auto& [lower, upper] : letters) {
            const auto isFree = [&](int k) {
                return std::all_of(keysyms.begin() + k * perKey, keysyms.begin() + (k + 1) * perKey,
                                   [](xcb_keysym_t sym) { return sym == 0; });
            };
            do
                --key;
            while (key >= 0 && !isFree(key));
            if (key < 0)
                throw std::runtime_error("no spare key for the German letters");
            std::vector<xcb_keysym_t> symbols(perKey, 0);
            symbols[0] = lower;
            if (perKey > 1)
                symbols[1] = upper;
            xcb_change_keyboard_mapping(connection_, 1, xcb_keycode_t(first + key), perKey,
                                        symbols.data());
        }
    }

    Window focusWindow()
    {
        const auto reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const Window focus = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return focus;
    }

    template <class Condition> void waitUntil(Condition condition, const QString& what)
    {
        QDeadlineTimer deadline(kWindowTimeout);
        while (!condition()) {
            if (deadline.hasExpired())
                throw std::runtime_error("timed out waiting for " + what.toStdString());
            QTest::qWait(20);
        }
    }

    static void xdotool(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", "C.UTF-8"); // xdotool reads typed text by the locale
        process.setProcessEnvironment(environment);
        process.start("xdotool", arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            throw std::runtime_error("xdotool " + arguments.join(' ').toStdString() +
                                     " failed: " + process.readAllStandardError().toStdString());
    }

    X11Windows windows_;
    xcb_connection_t* connection_ = xcb_connect(nullptr, nullptr);
};

// The main window's buttons at their designed places. The lower buttons of the element column
// are only reachable with the column scrolled to its end.
struct MainButton {
    const char* caption;
    bool inColumn; // else in the group "Kontrollen"
    int top;
    int height;
};

const MainButton kMainButtons[] = {
    {"Neu", false, 24, 25},
    {"Öffnen", false, 56, 25},
    {"Speichern", false, 88, 25},
    {"Ende", false, 136, 25},
    {"Grundgerüst (A)", true, 8, 25},
    {"Hintergrund", true, 40, 25},
    {"Link", true, 72, 25},
    {"Bild", true, 104, 25},
    {"Zeilenumbruch", true, 136, 25},
    {"Absatz", true, 168, 25},
    {"Trennlinie", true, 200, 25},
    {"Text", true, 232, 25},
    {"Tabelle", true, 264, 25},
    {"Tabelleneintrag (A)", true, 296, 25},
    {"Zelle Anfang", true, 328, 25},
    {"Zelle Ende", true, 356, 25},
    {"Kopfzelle Anfang", true, 388, 21},
    {"Kopfzelle Ende", true, 412, 17},
    {"Tabelleneintrag (E)", true, 432, 25},
    {"Laufzeile", true, 464, 25},
    {"Grundgerüst (E)", true, 496, 25},
};

constexpr int kColumnViewTop = 201;    // "Elemente" at 184, the box at 16 in it, its 1-pixel frame
constexpr int kColumnViewHeight = 359; // the box's 361 less its frame
constexpr int kColumnHeight = 521;     // down to the lower edge of "Grundgerüst (E)"
constexpr QPoint kColumnMiddle{69, 380};
constexpr QPoint kEditor{450, 300};

const QString kMain = QStringLiteral("Pagoro 1.1");
// The file dialog's completion list has no caption of its own: it shows the application title.
const QString kCompletionList = QStringLiteral("Pagoro");
// Controls of the dialogs are given by their designed places in the code below.
constexpr QPoint kFirstFile{40, 89}; // the file list of each picture dialog starts at 80

class Pagoro {
public:
    Pagoro(Desktop& desktop, const QString& workingDirectory) : desktop_(desktop)
    {
        process_.setWorkingDirectory(workingDirectory);
        process_.start(QStringLiteral(PAGORO_BINARY), {});
        if (!process_.waitForStarted())
            throw std::runtime_error("the program did not start");
        main_ = desktop_.waitForActiveWindow(kMain);
    }

    void press(const QString& caption)
    {
        const MainButton& button = find(caption);
        const int middle = button.top + button.height / 2;
        if (!button.inColumn) {
            desktop_.click(main_, {53, 8 + middle});
            return;
        }
        const bool reachedAtTop = button.top + button.height <= kColumnViewHeight;
        desktop_.wheel(main_, kColumnMiddle, reachedAtTop ? 4 : 5);
        const int scrolled = reachedAtTop ? 0 : kColumnHeight - kColumnViewHeight;
        desktop_.click(main_, {69, kColumnViewTop + middle - scrolled});
    }

    // Types at the end of the document, as a user does after a click into the editor.
    void typeAtEnd(const QString& text)
    {
        desktop_.activate(main_);
        desktop_.click(main_, kEditor);
        desktop_.key("ctrl+End");
        desktop_.type(text);
    }

    void end()
    {
        press(QStringLiteral("Ende"));
        if (!process_.waitForFinished(10000))
            throw std::runtime_error("the program did not end");
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
            throw std::runtime_error("the program ended abnormally");
    }

    void saveAs(const QString& path)
    {
        press(QStringLiteral("Speichern"));
        runFileDialog(QStringLiteral("Speichern unter"), path);
    }

    // The name of an existing file brings up the dialog's completion list. Return would accept
    // the dialog but leave the list on the screen, where it swallows the next click; the user
    // closes it with Escape first.
    void open(const QString& path)
    {
        press(QStringLiteral("Öffnen"));
        const QString caption = QStringLiteral("Öffnen");
        desktop_.waitForActiveWindow(caption);
        enterPath(path);
        desktop_.waitForWindow(kCompletionList);
        desktop_.key("Escape");
        desktop_.waitUntilGone(kCompletionList);
        confirm(caption);
    }

private:
    static const MainButton& find(const QString& caption)
    {
        for (const MainButton& button : kMainButtons)
            if (QString::fromUtf8(button.caption) == caption)
                return button;
        throw std::logic_error("no main-window button " + caption.toStdString());
    }

    // Qt's own file dialog: its name field has the focus; the full path replaces what it offers.
    void runFileDialog(const QString& caption, const QString& path)
    {
        desktop_.waitForActiveWindow(caption);
        enterPath(path);
        confirm(caption);
    }

    void enterPath(const QString& path)
    {
        desktop_.key("ctrl+a");
        desktop_.type(path);
    }

    void confirm(const QString& fileDialog)
    {
        desktop_.key("Return");
        desktop_.waitUntilGone(fileDialog);
    }

    Desktop& desktop_;
    QProcess process_;
    Desktop::Window main_ = 0;
};

QByteArray waitForFile(const QString& path)
{
    QDeadlineTimer deadline(kWindowTimeout);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QTest::qWait(20);
    return readFile(path);
}

// The page that every button and dialog writes in writesAWholePageWithEveryButtonAndDialog.
QByteArray wholePage()
{
    return QByteArray("<html>\r\n"
                      "<head><title>Sch\xF6ne Gr\xFC\xDF") +
           "e</title></head>\r\n"
           "<body>\r\n"
           "<body background=\"hinter.jpg\">\r\n"
           "<tt>Hallo <b>fett</b><img src=\"bild.gif\">\r\n"
           "</tt>\r\n"
           "<br><p><hr><table border=1 width=100 height=50>\r\n"
           "<tr>\r\n"
           "<th border=1 width=40 height=20>\r\n"
           "Kopf</th><td border=1 width=60 height=20>\r\n"
           "Zelle</td></tr>\r\n"
           "</table>\r\n"
           "<marquee scrollamount=3 scrolldelay=7>\xDC"
           "ber uns</marquee>\r\n"
           "<img src=\"bild.gif\">\r\n"
           "<a href=\"index.html\">Start</a>\r\n"
           "<a href=\"galerie.html\"><img src=\"hinter.jpg\"></a>\r\n"
           "</body>\r\n"
           "</html>";
}

// The smallest GIF: one transparent pixel.
const QByteArray kGif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000"
                                            "002c00000000010001000002024401003b");

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(folder_.isValid());
        writeFile(folder_.filePath("bild.gif"), kGif);
        QImage background(8, 8, QImage::Format_RGB32);
        background.fill(Qt::yellow);
        QVERIFY(background.save(folder_.filePath("hinter.jpg"), "JPG"));
    }

    void writesAWholePageWithEveryButtonAndDialog()
    {
        try {
            writePage();
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
        const QByteArray expected = wholePage();
        // Line by line, so that a difference shows where it is; each line keeps its CR.
        QCOMPARE(readFile(pagePath()).split('\n'), expected.split('\n'));
    }

    void thePageOpensInABrowser()
    {
        const QString page = folder_.filePath("browser.html");
        writeFile(page, wholePage());
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        QProcess chromium;
        chromium.start("chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                    "--no-first-run", "--disable-background-networking",
                                    "--disable-component-update", "--disable-sync",
                                    "--user-data-dir=" + profile.path(), "--enable-logging=stderr",
                                    "--dump-dom", QUrl::fromLocalFile(page).toString()});
        QVERIFY(chromium.waitForFinished(90000));
        QCOMPARE(chromium.exitCode(), 0);
        const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
        const QString log = QString::fromUtf8(chromium.readAllStandardError());

        QVERIFY2(!log.contains(":CONSOLE"), qPrintable(log)); // the page's own errors
        QCOMPARE(QRegularExpression("<title>(.*)</title>").match(dom).captured(1),
                 QStringLiteral("Schöne Grüße"));
        QStringList targets;
        for (const auto& link : QRegularExpression("<a href=\"([^\"]*)\">").globalMatch(dom))
            targets << link.captured(1);
        QCOMPARE(targets, (QStringList{"index.html", "galerie.html"}));
        QVERIFY(dom.contains("<a href=\"galerie.html\"><img src=\"hinter.jpg\"></a>"));
    }

    void opensLoneLineFeedsAndSavesThemAsCrLf()
    {
        const QString source = folder_.filePath("lf.txt");
        const QString saved = folder_.filePath("zeilen.txt");
        writeFile(source, "eins\nzwei\n<br>\ndrei");
        try {
            Pagoro pagoro(desktop_, folder_.path());
            pagoro.open(source);
            pagoro.saveAs(saved);
            QCOMPARE(waitForFile(saved), QByteArray("eins\r\nzwei\r\n<br>\r\ndrei"));
            pagoro.end();
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
    }

private:
    QString pagePath() const { return folder_.filePath("seite.html"); }

    // Every main-window button once at least ("Neu" clears a typed word; "Ende" ends), every
    // dialog, typing in the editor between the cell buttons.
    void writePage()
    {
        Pagoro pagoro(desktop_, folder_.path());
        // A freshly started program may still be reading the keyboard's German letters when the
        // first of them arrives and lose it; that happens here, in the word "Neu" clears.
        pagoro.typeAtEnd("weg äöüß ÄÖÜ");
        pagoro.press("Neu");

        pagoro.press("Grundgerüst (A)");
        desktop_.waitForActiveWindow("Homepage-Titel"); // "Noname" selected in the field
        desktop_.type("Schöne Grüße");
        desktop_.key("Return");
        desktop_.waitUntilGone("Homepage-Titel");

        pagoro.press("Hintergrund");
        const auto background = desktop_.waitForActiveWindow("Hintergrund");
        desktop_.click(background, kFirstFile);
        desktop_.key("Down");                   // hinter.jpg, after bild.gif
        desktop_.click(background, {207, 124}); // "Als Hindergrund"
        desktop_.waitUntilGone("Hintergrund");

        pagoro.press("Text");
        composeText();

        pagoro.press("Zeilenumbruch");
        pagoro.press("Absatz");
        pagoro.press("Trennlinie");

        // "Tabelle" takes border, width ("Breite") and height ("Höhe") in its tab order; the
        // cell dialogs take height, width and border.
        pagoro.press("Tabelle");
        fillIn("Tabelle", {"1", "100", "50"});
        pagoro.press("Tabelleneintrag (A)");
        pagoro.press("Kopfzelle Anfang");
        fillIn("Kopfzelle", {"20", "40", "1"});
        pagoro.typeAtEnd("Kopf");
        pagoro.press("Kopfzelle Ende");
        pagoro.press("Zelle Anfang");
        fillIn("Zelle", {"20", "60", "1"});
        pagoro.typeAtEnd("Zelle");
        pagoro.press("Zelle Ende");
        pagoro.press("Tabelleneintrag (E)");
        pagoro.typeAtEnd("</table>");
        desktop_.key("Return");

        pagoro.press("Laufzeile");
        fillIn("Laufzeile", {"3", "7", "Über uns"});

        pagoro.press("Bild");
        const auto picture = desktop_.waitForActiveWindow("Bild");
        desktop_.click(picture, kFirstFile);
        desktop_.click(picture, {207, 124}); // "Bild verwenden"
        desktop_.waitUntilGone("Bild");

        writeLinks(pagoro);

        pagoro.press("Grundgerüst (E)");
        pagoro.saveAs(pagePath());
        waitForFile(pagePath());
        pagoro.end();
    }

    // A text with a bold piece and a picture, composed in "Text" with "Fett/Kursiv" and "Bild".
    void composeText()
    {
        const auto composer = desktop_.waitForActiveWindow("Text");
        desktop_.click(composer, {210, 110}); // its editor
        desktop_.type("Hallo ");

        desktop_.click(composer, {56, 108}); // "Fett/Kursiv"
        const auto emphasis = desktop_.waitForActiveWindow("Fett/Kursiv");
        desktop_.type("fett");              // "Fett" is selected
        desktop_.click(emphasis, {64, 20}); // "Text akzeptieren"
        desktop_.waitUntilGone("Fett/Kursiv");

        desktop_.click(composer, {56, 84}); // "Bild einbauen"
        const auto picture = desktop_.waitForActiveWindow("Bild");
        desktop_.click(picture, kFirstFile);
        desktop_.click(picture, {212, 140}); // "Bild verwenden"
        desktop_.waitUntilGone("Bild");

        desktop_.click(composer, {56, 172}); // "Text akzeptieren", "Normaler Text" selected
        desktop_.waitUntilGone("Text");
    }

    // A text link, then a picture link to the picture chosen in "Bild".
    void writeLinks(Pagoro& pagoro)
    {
        pagoro.press("Link");
        fillIn("Link", {"Start", "index.html"});

        pagoro.press("Link");
        const auto link = desktop_.waitForActiveWindow("Link");
        desktop_.click(link, {40, 120}); // the option "Bild" shows the picture dialog
        const auto picture = desktop_.waitForActiveWindow("Bild");
        desktop_.click(picture, kFirstFile);
        desktop_.key("Down");                // hinter.jpg
        desktop_.click(picture, {212, 100}); // "Bild als Link"
        desktop_.waitUntilGone("Bild");

        desktop_.activate(link);
        desktop_.click(link, {120, 74}); // the target field
        desktop_.key("ctrl+a");
        desktop_.type("galerie.html");
        desktop_.click(link, {165, 108}); // "O.K"
        desktop_.waitUntilGone("Link");
    }

    // Types into a freshly shown dialog's fields in tab order and presses "O.K", the next stop.
    void fillIn(const QString& caption, const QStringList& fields)
    {
        desktop_.waitForActiveWindow(caption);
        for (const QString& text : fields) {
            desktop_.type(text); // a field reached by Tab has its text selected
            desktop_.key("Tab");
        }
        desktop_.key("Return");
        desktop_.waitUntilGone(caption);
    }

    QTemporaryDir folder_;
    Desktop desktop_;
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
