// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace pagoro {

// Blocks in exec until the box is closed. The window may be destroyed meanwhile; the QPointer is
// then null and nothing is raised.
void ReportError(const std::string& message)
{
    QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                    QString::fromUtf8(message) + u'.', QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (active) {
        active->raise();
        active->activateWindow();
    }
}

} // namespace pagoro
