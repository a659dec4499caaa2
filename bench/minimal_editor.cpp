// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest Qt programs to hold Pagoro's start-up and memory against: one editor in a window of
// the main window's size, empty or holding the text of the file named on the command line.
//   minimal_editor [FILE]                 a plain-text editor (QPlainTextEdit)
//   minimal_editor --scintilla [FILE]     a bare QScintilla editor with the HTML lexer, the page
//                                         editor's floor: UTF-8, no margins, no wrapping, and its
//                                         modification events off as the page editor has them
//   minimal_editor --scintilla-plain [FILE]   the same without a lexer

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>

#include <memory>

// Pages are Windows-1252 bytes: Latin-1 but for 0x80-0x9F.
QString fromWindows1252(const QByteArray& bytes)
{
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text = QString::fromLatin1(bytes);
    for (QChar& c : text)
        if (c.unicode() >= 0x80 && c.unicode() < 0xA0)
            c = QChar(kHigh[c.unicode() - 0x80]);
    return text;
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    const bool scintilla = !arguments.isEmpty() && arguments.first().startsWith("--scintilla");
    const bool lexer = scintilla && arguments.first() == "--scintilla";
    if (scintilla)
        arguments.removeFirst();
    QByteArray bytes;
    if (!arguments.isEmpty()) {
        QFile file(arguments.first());
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        bytes = file.readAll();
    }
    std::unique_ptr<QWidget> editor;
    if (scintilla) {
        auto* sci = new QsciScintilla;
        editor.reset(sci);
        sci->setUtf8(true);
        sci->setWrapMode(QsciScintilla::WrapNone);
        sci->setMargins(0);
        const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        sci->setFont(font);
        if (lexer) {
            auto* html = new QsciLexerHTML(sci);
            html->setFont(font, -1);
            sci->setLexer(html);
        }
        // QScintilla's own accessibility glue counts characters from the start on every change.
        sci->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
        sci->setText(fromWindows1252(bytes));
    } else {
        auto* plain = new QPlainTextEdit;
        editor.reset(plain);
        if (!arguments.isEmpty())
            plain->setPlainText(QString::fromLatin1(bytes));
    }
    editor->resize(751, 574);
    editor->show();
    return QApplication::exec();
}
