// SPDX-License-Identifier: GPL-3.0-or-later
#include "Composer.h"

#include "DesignedControls.h"
#include "PlainMemo.h"

#include <QLabel>
#include <QRadioButton>

using namespace pagoro;

namespace composer {

QLabel* NewInstructionLine(QWidget* window, int line)
{
    // Read together, the lines ask for "<br>" before every new line: a line break in the
    // composed text reaches the page only as a line break in its source.
    const char* text =
        line == 1 ? "Bitte schreiben Sie vor einem neuen" : "Zeilenanfang    \"<br>\".";
    return NewLabel(window, QString::fromUtf8(text),
                    line == 1 ? QRect(128, 8, 170, 13) : QRect(128, 24, 108, 13));
}

QRadioButton* NewOption(QWidget* window, const char* caption, int top, int width)
{
    return pagoro::NewOption(window, QString::fromUtf8(caption), {0, top, width, 17});
}

// Long lines wrap at the right edge, Enter breaks the line and Tab leaves the editor.
PlainMemo* NewEditor(QWidget* window)
{
    auto* memo = new PlainMemo(window);
    memo->setGeometry(128, 40, 169, 145);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setTabChangesFocus(true);
    return memo;
}

} // namespace composer
