// SPDX-License-Identifier: GPL-3.0-or-later
// Every caption of every window shows whole: each label, button and option has room for its
// text, and that room lies inside the window. Registered twice, at scale factor 1 and 2.
#include "Application.h"
#include "Shell.h"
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

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

using namespace pagoro;

namespace {

// Where the control draws its caption, in its own coordinates, and the caption's width.
struct Caption {
    QString text;
    QRect room;
    bool centred = false;
};

std::optional<Caption> captionOf(QWidget* control)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        return Caption{label->text(), label->contentsRect()};
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (!button)
        return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    else if (qobject_cast<QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    return Caption{button->text(), button->style()->subElementRect(contents, &option, button),
                   contents == QStyle::SE_PushButtonContents};
}

} // namespace

class TestCaptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startWindows()); }

    void cleanupTestCase() { DestroyForms(); }

    void everyCaptionShowsWhole_data()
    {
        QTest::addColumn<Form*>("window");
        const QList<Form*> windows = {Form1, Form2, Form3, Form4,  Form5,  Form6,
                                      Form7, Form8, Form9, Form10, Form11, Form12};
        for (Form* window : windows)
            QTest::newRow(qPrintable(QStringLiteral("%1 (%2)")
                                         .arg(window->windowTitle())
                                         .arg(window->metaObject()->className())))
                << window;
    }

    void everyCaptionShowsWhole()
    {
        QFETCH(Form*, window);
        ShowDialog(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        int captions = 0;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const std::optional<Caption> caption = captionOf(control);
            if (!caption || caption->text.isEmpty() || !control->isVisibleTo(window))
                continue;
            ++captions;
            const int width = control->fontMetrics().horizontalAdvance(caption->text);
            QVERIFY2(width <= caption->room.width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2 pixels and has %3")
                                    .arg(caption->text)
                                    .arg(width)
                                    .arg(caption->room.width())));
            const int left =
                caption->room.left() + (caption->centred ? (caption->room.width() - width) / 2 : 0);
            // Each container, and the window last, must show the whole line.
            for (QWidget* outer = control->parentWidget(); outer; outer = outer->parentWidget()) {
                const int start = control->mapTo(outer, QPoint(left, 0)).x();
                QVERIFY2(start >= 0 && start + width <= outer->width(),
                         qPrintable(QStringLiteral("\"%1\" spans %2 to %3 of %4 pixels")
                                        .arg(caption->text)
                                        .arg(start)
                                        .arg(start + width)
                                        .arg(outer->width())));
                if (outer == window)
                    break;
            }
        }
        QVERIFY(captions > 0);
        if (window != Form1)
            HideDialog(window);
    }
};

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
