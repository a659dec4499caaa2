// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "EndSignals.h"
#include "PageCheck.h"
#include "Shell.h"
#include "Unit1.h"

#include <QIcon>

int main(int argc, char* argv[])
{
    // The program started by itself to check a page: no windows.
    if (const auto encoding = pagoro::PageCheckRequest(argc, argv))
        return pagoro::ServePageCheck(0, 1, *encoding);
    QApplication app(argc, argv);
    pagoro::SetUpApplication(app);
    pagoro::EndOnTerminationSignals();
    // The desktop entry's name lets the desktop match the windows to Pagoro's menu entry and icon.
    QApplication::setDesktopFileName(QStringLiteral(PAGORO_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/" PAGORO_APP_ID ".svg")));
    CreateForms();
    pagoro::ShowDialog(Form1);
    const int status = QApplication::exec();
    DestroyForms();
    return status;
}
