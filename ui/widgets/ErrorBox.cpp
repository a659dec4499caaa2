// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBox.h"

#include "Form.h"

#include <QApplication>
#include <QMessageBox>

namespace pagoro {

// Reads the message as UTF-8 and blocks in exec() until the box is closed; only then is a window
// activated again.
void ReportError(const std::string& message)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                    QString::fromUtf8(message) + u'.', QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    ActivateLastActiveWindow();
}

} // namespace pagoro
