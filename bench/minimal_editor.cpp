// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest Qt program to hold Pagoro's start-up and memory against: one plain-text editor in a
// window of the main window's size, empty or holding the text of the file named on the command
// line.

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QPlainTextEdit editor;
    if (argc > 1) {
        QFile file(QFile::decodeName(argv[1]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        editor.setPlainText(QString::fromLatin1(file.readAll()));
    }
    editor.resize(751, 574);
    editor.show();
    return QApplication::exec();
}
