// SPDX-License-Identifier: GPL-3.0-or-later
// Thousands of random user actions in one running program. After every action the document, the
// composed text and the emphasis text must equal what a plain model of the appends and the typing
// predicts. PAGORO_SOAK_SEED and PAGORO_SOAK_STEPS choose the run; the seed is printed at the
// start and in every failure, so a run can be repeated exactly.
#include "Application.h"
#include "Clipboard.h"
#include "CodePage.h"
#include "DocumentFile.h"
#include "LineEdit.h"
#include "Memo.h"
#include "PushButton.h"
#include "Shell.h"
#include "SizedTagForm.h"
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

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace pagoro;

namespace {

// A fixed default, so that runs without the variable draw the same sequence of actions.
constexpr unsigned kDefaultSeed = 20240611;
constexpr int kDefaultSteps = 5000;

// An unset, negative or non-numeric variable makes toUInt fail and gives the fallback. A 0 is a
// valid number and is kept: with 0 steps the loop below does not run.
unsigned fromEnvironment(const char* name, unsigned fallback)
{
    bool ok = false;
    const unsigned value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

// What a typed character puts into the text: its Windows-1252 byte, or CR LF for Enter.
struct Keystroke {
    // Empty stands for Enter; typeInto tests for that and sends the Return key instead of a text.
    QString text;
    std::string bytes;
};

// The list is built once and handed out by reference. Its order matters at the end: fieldPieces
// drops the last two entries, so Tab and Enter must stay there.
const std::vector<Keystroke>& keystrokes()
{
    static const std::vector<Keystroke> keys = [] {
        std::vector<Keystroke> list;
        for (char c : std::string("aZ09 <>&=/;\"'%*?$-"))
            list.push_back({QString(QChar(c)), std::string(1, c)});
        list.push_back({QStringLiteral("ä"), "\xe4"});
        list.push_back({QStringLiteral("ß"), "\xdf"});
        list.push_back({QStringLiteral("€"), "\x80"});
        list.push_back({QStringLiteral("\u00a0"), "\xa0"}); // the no-break space
        list.push_back({QStringLiteral("\t"), "\t"});
        list.push_back({QString(), "\r\n"}); // Enter
        return list;
    }();
    return keys;
}

// The keystrokes a single-line field takes (Enter and Tab are no text for it), and characters
// beyond the code page, which a field or an editor takes as their character references.
const std::vector<Keystroke>& fieldPieces()
{
    static const std::vector<Keystroke> pieces = [] {
        std::vector<Keystroke> list(keystrokes().begin(), keystrokes().end() - 2);
        // The model gets the reference as plain ASCII, so U+2192 becomes the seven bytes of
        // "&#8594;". The emoji is two UTF-16 units in the QString but still one reference.
        list.push_back({QStringLiteral("→"), "&#8594;"});
        list.push_back({QStringLiteral("Ł"), "&#321;"});
        list.push_back({QStringLiteral("😀"), "&#128512;"});
        return list;
    }();
    return pieces;
}

// Text that arrives only by pasting, and the bytes a field and an editor make of it: a field
// has a space for each line break, an editor its own CR LF.
struct Pasted {
    QString text;
    std::string inField;
    std::string inEditor;
};

// A lone CR or LF counts as a full break, so an editor makes CR LF of it. A NUL character
// vanishes, and the bytes 0x81 and 0x9d pass through unchanged.
const std::vector<Pasted>& pastedPieces()
{
    static const std::vector<Pasted> pieces = {
        {QStringLiteral("\r\n"), " ", "\r\n"},
        {QStringLiteral("\r"), " ", "\r\n"},
        {QStringLiteral("\n"), " ", "\r\n"},
        {QString(QChar(0)), "", ""},
        {QStringLiteral("eins\r\nzwei"), "eins zwei", "eins\r\nzwei"},
        {QString(QChar(0x81)) + QChar(0x9d), "\x81\x9d", "\x81\x9d"}, // no key types these
    };
    return pieces;
}

// A spin edit's text and the value it reads as.
struct SpinText {
    QString text;
    std::int32_t value;
};

// The rules the values follow: leading blanks, a sign and "$" for hexadecimal are read, while a
// trailing blank, a comma or letters make the whole text 0. A decimal number beyond 32 bits is 0
// too, not the nearest limit, but "$FFFFFFFF" is taken as a bit pattern and gives -1.
const std::vector<SpinText>& spinTexts()
{
    static const std::vector<SpinText> texts = {
        {"0", 0},          {"1", 1},
        {"-2", -2},        {"007", 7},
        {"+4", 4},         {"$1F", 31},
        {"abc", 0},        {"  12", 12},
        {"12 ", 0},        {"2,5", 0},
        {"", 0},           {"2147483647", 2147483647},
        {"2147483648", 0}, {"-2147483648", -2147483647 - 1},
        {"$FFFFFFFF", -1},
    };
    return texts;
}

// The byte offset in a CR LF text of an editor position, at which a break counts one character.
std::size_t byteOffset(const std::string& text, int position)
{
    // In "a\r\nb" position 2 is the start of the second line: 'a' adds 1 and the break adds 2, so
    // the result is 3. The position must lie within the text, since compare throws once the offset
    // is past the end.
    std::size_t at = 0;
    for (int i = 0; i < position; ++i)
        at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    return at;
}

// Turns the entry names of the file lists into model bytes; a character beyond Latin-1 would
// become a question mark.
std::string latin1(const QString& text) { return text.toLatin1().toStdString(); }

// Where two texts part, with a little of each from there, for the failure message.
QString firstDifference(const std::string& actual, const std::string& expected)
{
    // When one text is the beginning of the other, the loop stops at the shorter one's end, and
    // its excerpt below is empty.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // At most 24 bytes, percent-encoded so that control characters can be seen: a line break shows
    // as %0D%0A. The characters listed stay readable because markup is full of them.
    const auto around = [at](const std::string& text) {
        return QString::fromLatin1(
            QByteArray::fromStdString(text.substr(at, 24)).toPercentEncoding(" <>/=\"&"));
    };
    // The two excerpts go in with a single call, which replaces both markers at once; a percent
    // code inside the first could otherwise be taken for a marker.
    return QStringLiteral(" differs at byte %1 of %2 (expected %3): got \"%4\", expected \"%5\"")
        .arg(at)
        .arg(actual.size())
        .arg(expected.size())
        .arg(around(actual), around(expected));
}

} // namespace

// Each action drives the real windows and makes the same change to the model members; the loop
// then compares the three editors with document_, composed_ and emphasised_. The maps hold what
// the input fields should contain, because later tags are built from those texts. Random choices
// go through pick, so one more or one fewer draw anywhere changes the rest of the run for a given
// seed.
class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(pictures_.isValid());
        // Names with a blank, a quote, a percent sign and an upper-case extension, which must
        // reach the tags unaltered. The files stay empty, as just their names are used.
        for (const char* name : {"a.gif", "b.JPG", "mit Blank.jpg", "Zitat\".gif", "100%.jpg"}) {
            QFile file(pictures_.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The pictures exist and their folder is current before the windows start; pickFileIn
        // later needs lists with at least one entry.
        QVERIFY(QDir::setCurrent(pictures_.path()));
        QVERIFY(startWindows());

        // The model must start with the texts the windows start with. Fields and spin edits not
        // named here have no map entry yet, and operator[] then gives an empty text or 0.
        fields_[Form2->Edit1] = "Noname";
        for (LineEdit* name : {Form5->Edit1, Form6->Edit1, Form8->Edit1})
            fields_[name] = "*.jpg;*.gif";
        spins_[Form12->SpinEdit1] = 5;
        spins_[Form12->SpinEdit2] = 5;
        // A modal box runs its own event loop inside the click that opened it, so the test is
        // stuck there, but this timer still fires.
        connect(&watchdog_, &QTimer::timeout, this, &TestSoak::dismissUnexpectedModal);
        watchdog_.start(200);
    }

    void cleanupTestCase()
    {
        // Stopped before the windows go, so that it cannot fire while they are being destroyed.
        watchdog_.stop();
        DestroyForms();
    }

    void randomActionsKeepTheModelledText()
    {
        const unsigned seed = fromEnvironment("PAGORO_SOAK_SEED", kDefaultSeed);
        const int steps = int(fromEnvironment("PAGORO_SOAK_STEPS", kDefaultSteps));
        qInfo("soak: seed %u, %d steps (PAGORO_SOAK_SEED, PAGORO_SOAK_STEPS)", seed, steps);
        random_.seed(seed);

        // An entry listed twice is drawn twice as often: the element buttons and typing into the
        // page each have 2 chances in 19, the others 1.
        const std::vector<std::pair<const char*, std::function<void()>>> actions = {
            {"element button", [this] { elementButton(); }},
            {"element button", [this] { elementButton(); }},
            {"type and paste into the page", [this] { typeInto(Form1->HPQT, document_); }},
            {"type and paste into the page", [this] { typeInto(Form1->HPQT, document_); }},
            {"Grundgerüst (A)", [this] { title(); }},
            {"Tabelle/Zelle/Kopfzelle", [this] { sizedTag(); }},
            {"Laufzeile", [this] { marquee(); }},
            {"Bild", [this] { picture(); }},
            {"Hintergrund", [this] { background(); }},
            {"Link", [this] { link(); }},
            {"type and paste into the composer", [this] { typeIntoComposer(); }},
            {"Fett/Kursiv", [this] { emphasis(); }},
            {"Bild einbauen", [this] { composerPicture(); }},
            {"Text accepted", [this] { styledText(); }},
            {"pick a picture file", [this] { pickFile(); }},
            {"step a spin edit", [this] { stepSpin(); }},
            {"close a dialog", [this] { closeDialog(); }},
            {"Neu", [this] { neu(); }},
            {"save and reopen", [this] { saveAndReopen(); }},
        };
        // The names of the last six steps, the current one included, for the failure message.
        std::deque<QString> recent;
        for (int step = 0; step < steps; ++step) {
            // True at steps 499, 999 and so on, ten times in a default run of 5000. The action is
            // drawn in these steps too, but the file dialogs run in its place.
            const bool throughFileDialogs = step % 500 == 499;
            const auto& [name, action] = actions[pick(actions.size())];
            recent.push_back(QString::fromUtf8(throughFileDialogs ? "file dialogs" : name));
            if (recent.size() > 6)
                recent.pop_front();
            const QString where = QStringLiteral("seed %1, step %2, last actions: %3")
                                      .arg(seed)
                                      .arg(step)
                                      .arg(QStringList(recent.begin(), recent.end()).join(", "));
            if (throughFileDialogs)
                saveAndReopenThroughTheFileDialogs();
            else
                action();
            // A failed QVERIFY inside a helper leaves just that helper, so the loop has to ask,
            // and QFAIL adds the seed and step to the report.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(where));
            QVERIFY2(unexpected_.isEmpty(), qPrintable(where + ": error box " + unexpected_));
            // The three editors are compared whatever the action was, so a change that lands in
            // the wrong one is found in the same step.
            compare(Form1->HPQT, document_, where + ": document");
            compare(Form3->Memo1, composed_, where + ": composed text");
            compare(Form4->Memo1, emphasised_, where + ": emphasis text");
            // compare returns normally after its own failure; without this the run would go on
            // with a model that no longer fits.
            if (QTest::currentTestFailed())
                return;
        }
    }

private:
    static void compare(const TextEditor* editor, const std::string& model, const QString& where)
    {
        const std::string& text = editor->text();
        QVERIFY2(text == model, qPrintable(where + firstDifference(text, model)));
    }

    // Gives 0 to count - 1. The count must be at least 1, because 0 - 1 wraps to the largest size.
    // The distribution's algorithm is left to the standard library, so a seed repeats a run with
    // the same library.
    std::size_t pick(std::size_t count)
    {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }
    // pick(100) gives 0 to 99, so chance(30) holds for 0 to 29.
    bool chance(int percent) { return int(pick(100)) < percent; }

    static void appendLine(std::string& model, const std::string& piece)
    {
        model += piece + "\r\n";
    }

    void elementButton()
    {
        // Raw is appended as it is, line gets a CR LF after it; a null pointer means that the
        // button has no such part.
        struct Element {
            PushButton* button;
            const char* raw;
            const char* line;
        };
        const std::vector<Element> elements = {
            {Form1->Button9, "<br>", nullptr},   {Form1->Button10, "<p>", nullptr},
            {Form1->Button11, "<hr>", nullptr},  {Form1->Button20, "</td>", nullptr},
            {Form1->Button21, "</th>", nullptr}, {Form1->Button14, nullptr, "<tr>"},
            {Form1->Button17, nullptr, "</tr>"}, {Form1->Button19, "</html>", "</body>"},
        };
        const Element& e = elements[pick(elements.size())];
        // Mostly the quick click(), sometimes a real mouse event at the button's centre, so both
        // ways are used.
        if (chance(20))
            QTest::mouseClick(e.button, Qt::LeftButton);
        else
            e.button->click();
        // The line goes first: Button19 has both parts and gives "</body>", CR LF, "</html>". The
        // model appends at the end of the text wherever the caret stands.
        if (e.line)
            appendLine(document_, e.line);
        if (e.raw)
            document_ += e.raw;
    }

    // The caret at a random place without a selection, as after a click; returns its byte offset.
    std::size_t placeCaret(PlainMemo* editor, const std::string& model)
    {
        QTextCursor cursor = editor->textCursor();
        // characterCount includes the final paragraph mark, so it is at least 1 even for an empty
        // text, and the largest position drawn is the end of the text.
        cursor.setPosition(int(pick(std::size_t(editor->document()->characterCount()))));
        editor->setTextCursor(cursor);
        return byteOffset(model, cursor.position());
    }

    std::size_t placeCaret(Memo* editor, const std::string& model)
    {
        // Here the place is drawn in model bytes, from 0 to the end inclusive. If it falls between
        // CR and LF it moves before the break: in "a\r\nb" a 2 becomes 1.
        std::size_t at = pick(model.size() + 1);
        if (at > 0 && at < model.size() && model.compare(at - 1, 2, "\r\n") == 0)
            --at;
        // Scintilla counts positions in UTF-8 bytes, so the text before the caret is converted and
        // measured: an "ä" is one byte in the model but two there.
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                              codepage::toUtf8(std::string_view(model).substr(0, at)).size());
        return at;
    }

    // A few keystrokes at a random place. The page editor takes a tab from the Tab key; in the
    // composers that key leaves the editor.
    template <class Editor> void typeInto(Editor* editor, std::string& model)
    {
        // From here on `at` follows the editor's caret in model bytes; each branch below must move
        // both alike, or the next insertion goes to the wrong place.
        std::size_t at = placeCaret(editor, model);
        for (std::size_t n = 1 + pick(5); n > 0; --n) {
            if (chance(10)) {
                // Backspace at the start would delete nothing; the round is used up without a key.
                if (at == 0)
                    continue;
                // One Backspace removes a whole break. In "a\r\nb" with the caret at 3 the width
                // is 2, which leaves "ab" and the caret at 1.
                const std::size_t width = at >= 2 && model.compare(at - 2, 2, "\r\n") == 0 ? 2 : 1;
                QTest::keyClick(editor, Qt::Key_Backspace);
                model.erase(at -= width, width);
                continue;
            }
            if (chance(10)) {
                std::string bytes;
                // pastedText also sets bytes to what the editor should make of the text, and the
                // model takes those.
                putOnClipboard(pastedText(true, bytes));
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
                model.insert(at, bytes);
                at += bytes.size();
                continue;
            }
            // Mostly the page's own keys, which include Tab and Enter; one time in five a field
            // piece, which can be a character beyond the code page.
            const Keystroke& key = chance(80) ? keystrokes()[pick(keystrokes().size())]
                                              : fieldPieces()[pick(fieldPieces().size())];
            if (key.text.isEmpty())
                QTest::keyClick(editor, Qt::Key_Return);
            else if (key.text == u'\t' && std::is_same_v<Editor, Memo>)
                QTest::keyClick(editor, Qt::Key_Tab);
            else
                QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, key.text,
                                    Qt::NoModifier);
            // A reference moves the caret by its full length: "&#321;" is one key event but six
            // bytes.
            model.insert(at, key.bytes);
            at += key.bytes.size();
        }
    }

    // Most of the time the field gets a new text, typed or pasted over the old one; either way
    // the model knows what it holds.
    std::string field(LineEdit* edit)
    {
        // Otherwise the field keeps its text from an earlier step, which the model remembers
        // across closing and reopening the dialog.
        if (!chance(60))
            return fields_[edit];
        edit->setFocus(Qt::TabFocusReason);
        // With the old text selected, Delete or the paste replaces it whole, so the new bytes
        // alone are the expected content.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        std::string bytes;
        if (chance(50)) {
            QTest::keyClick(edit, Qt::Key_Delete);
            // From 0 to 7 pieces, so the field may also end up empty.
            for (std::size_t n = pick(8); n > 0; --n) {
                const Keystroke& key = fieldPieces()[pick(fieldPieces().size())];
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, key.text, Qt::NoModifier);
                bytes += key.bytes;
            }
        } else {
            putOnClipboard(pastedText(false, bytes));
            // Both paste shortcuts, Ctrl+V and Shift+Insert, must give the same text.
            if (chance(80))
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            else
                QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        }
        return fields_[edit] = bytes;
    }

    // A random text for the clipboard; `bytes` gets what a field or an editor makes of it.
    QString pastedText(bool intoEditor, std::string& bytes)
    {
        QString text;
        // Can be 0 rounds: the clipboard then gets an empty text and `bytes` stays as the caller
        // passed it, which is empty in both callers.
        for (std::size_t n = pick(8); n > 0; --n) {
            QString piece;
            std::string pieceBytes;
            if (chance(70)) {
                const Keystroke& key = fieldPieces()[pick(fieldPieces().size())];
                piece = key.text;
                pieceBytes = key.bytes;
            } else {
                const Pasted& pasted = pastedPieces()[pick(pastedPieces().size())];
                piece = pasted.text;
                pieceBytes = intoEditor ? pasted.inEditor : pasted.inField;
            }
            // A CR and an LF that meet are one line break.
            if (text.endsWith(u'\r') && piece.startsWith(u'\n'))
                bytes.resize(bytes.size() - (intoEditor ? 2 : 1));
            // For a CR followed by an LF in a field, the CR's space was removed above and the LF's
            // space is added here, which leaves one space for the one break.
            text += piece;
            bytes += pieceBytes;
        }
        return text;
    }

    // Half the time sets a text from the table and notes the value it reads as; otherwise the
    // value left by earlier steps counts, including those stepSpin made.
    std::int32_t spin(SpinEdit* edit)
    {
        if (chance(50)) {
            const SpinText& choice = spinTexts()[pick(spinTexts().size())];
            edit->setText(choice.text);
            spins_[edit] = choice.value;
        }
        return spins_[edit];
    }

    void stepSpin()
    {
        SpinEdit* edits[] = {Form9->SpinEdit1, Form10->SpinEdit1, Form11->SpinEdit1,
                             Form12->SpinEdit1, Form12->SpinEdit2};
        SpinEdit* edit = edits[pick(std::size(edits))];
        const bool up = chance(50);
        QTest::mouseClick(up ? edit->upButton() : edit->downButton(), Qt::LeftButton);
        // Unsigned arithmetic gives the wrap-around without signed overflow: 2147483647 stepped up
        // becomes -2147483648, and adding ~0u is a step down, so 0 becomes -1.
        spins_[edit] = std::int32_t(std::uint32_t(spins_[edit]) + (up ? 1u : ~0u));
    }

    // Shows a dialog as its main-window button does, fills it, accepts it.
    void accept(QWidget* dialog, QAbstractButton* shower, QAbstractButton* ok,
                const std::function<void()>& fill)
    {
        shower->click();
        // On failure this returns before fill runs, so the dialog is neither filled nor accepted;
        // the main loop sees the failed test and stops.
        QVERIFY(dialog->isVisible());
        // Fill usually changes the model before OK changes the editor. That is no conflict,
        // because the two are compared after the whole action.
        fill();
        if (chance(30))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            ok->click();
        QVERIFY(!dialog->isVisible());
    }

    void title()
    {
        accept(Form2, Form1->Button5, Form2->Button1, [this] {
            const std::string title = field(Form2->Edit1);
            appendLine(document_, "<html>");
            appendLine(document_, "<head><title>" + title + "</title></head>");
            appendLine(document_, "<body>");
        });
    }

    void sizedTag()
    {
        struct Sized {
            SizedTagForm* form;
            PushButton* shower;
            const char* tag;
        };
        const Sized forms[] = {{Form9, Form1->Button13, "table"},
                               {Form10, Form1->Button15, "td"},
                               {Form11, Form1->Button16, "th"}};
        const Sized& s = forms[pick(std::size(forms))];
        accept(s.form, s.shower, s.form->Button1, [&] {
            // Separate statements fix the order of the random draws; inside one long expression it
            // would be harder to see and to keep.
            const std::string width = field(s.form->Edit1);
            const std::string height = field(s.form->Edit2);
            const std::int32_t border = spin(s.form->SpinEdit1);
            // The border is the value read, not the text typed: "$1F" gives border=31. Width and
            // height appear exactly as the fields hold them, without quotes.
            appendLine(document_, std::string("<") + s.tag + " border=" + std::to_string(border) +
                                      " width=" + width + " height=" + height + ">");
        });
    }

    void marquee()
    {
        accept(Form12, Form1->Button18, Form12->Button1, [this] {
            // Amount and delay go through the same reading as a border, so "abc" in the spin edit
            // gives scrollamount=0.
            const std::int32_t amount = spin(Form12->SpinEdit1);
            const std::int32_t delay = spin(Form12->SpinEdit2);
            const std::string text = field(Form12->Edit1);
            appendLine(document_, "<marquee scrollamount=" + std::to_string(amount) +
                                      " scrolldelay=" + std::to_string(delay) + ">" + text +
                                      "</marquee>");
        });
    }

    void picture()
    {
        accept(Form6, Form1->Button8, Form6->Button1, [this] {
            appendLine(document_, "<img src=\"" + pictureName(Form6->Edit1) + "\">");
        });
    }

    void background()
    {
        accept(Form8, Form1->Button12, Form8->Button1, [this] {
            appendLine(document_, "<body background=\"" + pictureName(Form8->Edit1) + "\">");
        });
    }

    // Mostly keeps the name that pickFile or an earlier step left. field itself renews the text in
    // 60 of 100 cases, so a new name comes in about 18 of 100.
    std::string pictureName(LineEdit* name) { return chance(30) ? field(name) : fields_[name]; }

    void link()
    {
        accept(Form7, Form1->Button7, Form7->Button1, [this] {
            const std::string text = field(Form7->Edit1);
            const std::string target = field(Form7->Edit2);
            if (chance(30))
                clickOption(chance(50) ? Form7->bild : Form7->normal);
            // The choice is read from the button, as it stays from the last use of the dialog when
            // no option is clicked. The picture link takes its name from Form5's field, not from
            // this dialog, and drops the link text.
            if (Form7->normal->isChecked())
                appendLine(document_, "<a href=\"" + target + "\">" + text + "</a>");
            else
                appendLine(document_, "<a href=\"" + target + "\"><img src=\"" +
                                          fields_[Form5->Edit1] + "\"></a>");
        });
    }

    void typeIntoComposer()
    {
        // The dialogs opened here stay open, so later actions run with them on the screen until
        // something accepts or closes them.
        Form1->Button6->click();
        if (chance(70))
            typeInto(Form3->Memo1, composed_);
        else {
            Form3->Button3->click();
            typeInto(Form4->Memo1, emphasised_);
        }
    }

    void emphasis()
    {
        // Form4 is reached by a button of Form3, so Form3 is shown first.
        Form1->Button6->click();
        accept(Form4, Form3->Button3, Form4->Button2, [this] {
            if (chance(30))
                clickOption(chance(50) ? Form4->bold : Form4->RadioButton1);
            const bool bold = Form4->bold->isChecked();
            // Added without a line break. emphasised_ is not cleared, so the next use wraps the
            // same text again unless it was edited in between.
            composed_ += (bold ? "<b>" : "<i>") + emphasised_ + (bold ? "</b>" : "</i>");
        });
    }

    // "Bild verwenden" puts the picture into the composed text; "Bild als Link" only hides.
    void composerPicture()
    {
        Form1->Button6->click();
        // Drawn before the dialog is accepted, because the same choice decides below whether the
        // model changes.
        QAbstractButton* ok = chance(80) ? Form5->Button1 : Form5->Button2;
        accept(Form5, Form3->Button1, ok, [this] {
            if (chance(50))
                pickFileIn(Form5->FileListBox1, Form5->Edit1);
        });
        // Done after accept, so that a file picked meanwhile is the name used.
        if (ok == Form5->Button1)
            appendLine(composed_, "<img src=\"" + fields_[Form5->Edit1] + "\">");
    }

    void styledText()
    {
        accept(Form3, Form1->Button6, Form3->Button2, [this] {
            QRadioButton* options[] = {Form3->normal, Form3->gross, Form3->klein};
            if (chance(30))
                clickOption(options[pick(3)]);
            // Again read from the buttons, since the option persists. composed_ stays as it is
            // afterwards, so the same text can go into the page several times.
            const char* tag = Form3->normal->isChecked()  ? "tt"
                              : Form3->gross->isChecked() ? "h1"
                                                          : "h4";
            appendLine(document_, std::string("<") + tag + ">" + composed_ + "</" + tag + ">");
        });
    }

    void pickFile()
    {
        struct Chooser {
            QWidget* dialog;
            QAbstractButton* shower;
            QListWidget* files;
            LineEdit* name;
        };
        const Chooser choosers[] = {{Form6, Form1->Button8, Form6->FileListBox1, Form6->Edit1},
                                    {Form8, Form1->Button12, Form8->FileListBox1, Form8->Edit1}};
        const Chooser& c = choosers[pick(std::size(choosers))];
        // The dialog is not accepted here: the page stays unchanged, and the picked name waits in
        // the field for a later picture or background step.
        c.shower->click();
        pickFileIn(c.files, c.name);
    }

    // A click on an entry other than the one picked last writes its name into the field.
    void pickFileIn(QListWidget* files, LineEdit* name)
    {
        // The list must not be empty, since pick needs a count of at least 1.
        const int row = int(pick(std::size_t(files->count())));
        QListWidgetItem* item = files->item(row);
        // Scrolled into view first; the rectangle of a hidden entry would lie outside the viewport
        // and the click would miss it.
        files->scrollToItem(item);
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                          files->visualItemRect(item).center());
        // Clicking the same row again leaves the field alone: after picking "a.gif" and typing
        // another name over it, a second click on "a.gif" keeps the typed name.
        if (!lastPicked_.contains(files) || lastPicked_[files] != row)
            fields_[name] = latin1(item->text());
        lastPicked_[files] = row;
    }

    void clickOption(QRadioButton* option)
    {
        // Near the left edge at half height, where the button's indicator is, rather than the
        // widget's centre, which may lie beyond a short label.
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    }

    void closeDialog()
    {
        // Visible windows of the program other than the main one. With none open the step does
        // nothing. Closing changes no model text, so the comparison also shows that a dialog left
        // without OK writes nothing.
        QWidgetList open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != Form1 && w->isVisible() && qobject_cast<Form*>(w))
                open << w;
        if (!open.isEmpty())
            open.at(int(pick(std::size_t(open.size()))))->close();
    }

    void neu()
    {
        Form1->Button1->click();
        // Only the page is cleared; the composed texts and the dialog fields keep their contents.
        document_.clear();
    }

    void saveAndReopen()
    {
        const std::string path = pictures_.filePath(QStringLiteral("seite.html")).toStdString();
        // Goes straight through the save and load functions, without dialogs, so it is cheap
        // enough to be an ordinary action.
        SaveDocument(Form1->Document(), path);
        QFile saved(QString::fromStdString(path));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().toStdString() == document_);
        // Half the time the page is emptied first, so loading is tried over an empty page and over
        // a filled one. document_ does not change, because the file must bring back the same
        // bytes.
        if (chance(50))
            Form1->Button1->click();
        LoadDocument(Form1->Document(), path);
    }

    void saveAndReopenThroughTheFileDialogs()
    {
        const QString path = pictures_.filePath(QStringLiteral("dialog.html"));
        runFileDialog(Form1->Button3, path);
        // Emptied in between, so that the text found afterwards must come from the file; otherwise
        // an open that did nothing would go unnoticed.
        Form1->Button1->click();
        runFileDialog(Form1->Button2, path);
    }

    void runFileDialog(QPushButton* button, const QString& path)
    {
        // The answer is registered before the click, because the click does not return until the
        // dialog has been closed.
        answers_.expect(fileDialogAnswer(path));
        button->click();
        QVERIFY(answers_.allAnswered());
    }

    // An error box nobody expected would wait for ever: note it, close it, fail the step.
    void dismissUnexpectedModal()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // Leaves a modal window alone while an expected answer is still due, or when it carries
        // the mark of having been answered.
        if (!modal || !answers_.allAnswered() || modal->property("answered").toBool())
            return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        // The message text of an error box, or the class name of another modal window; the main
        // loop fails the step when this is not empty.
        unexpected_ = box ? box->text() : modal->metaObject()->className();
        // Rejecting ends the dialog's event loop, so the click that opened it returns and the step
        // can be reported.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    }

    // Holds the pictures and also the saved pages; the folder is removed with the test object.
    QTemporaryDir pictures_;
    std::mt19937 random_;
    std::string document_;
    std::string composed_;
    std::string emphasised_;
    // Keyed by the widgets' addresses, which stay valid because the windows live from initTestCase
    // to cleanupTestCase.
    std::map<LineEdit*, std::string> fields_;
    std::map<SpinEdit*, std::int32_t> spins_;
    // The row last clicked in each list; no entry means that none was picked yet, so row 0 counts
    // as new as well.
    std::map<QListWidget*, int> lastPicked_;
    ModalAnswers answers_;
    QTimer watchdog_;
    QString unexpected_;
};

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
