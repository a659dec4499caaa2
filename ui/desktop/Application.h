// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QString>

namespace pagoro {

// The application's title from the program file's path: the name after the last "/", cut at its
// first period, its first character in upper case and every other in lower case: "pagoro" and
// "PAGORO.EXE" both give "Pagoro".
QString ApplicationTitle(const QString& programPath);

// Sets up the application for Pagoro's windows: title, common window font, German texts of Qt's
// own dialogs, hint timing, and no quitting when the last dialog hides.
void SetUpApplication(QApplication& app);

} // namespace pagoro
