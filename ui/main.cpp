// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "EndSignals.h"
#include "Shell.h"
#include "Unit1.h"
#include "WindowIcon.h"

#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    pagoro::SetUpApplication(app);
    pagoro::EndOnTerminationSignals();
    // The desktop entry's name lets the desktop match the windows to Pagoro's menu entry and icon.
    QApplication::setDesktopFileName(QStringLiteral(PAGORO_APP_ID));
    QApplication::setWindowIcon(pagoro::WindowIcon());
    CreateForms();
    pagoro::ShowDialog(Form1);
    const int status = QApplication::exec();
    DestroyForms();
    return status;
}
