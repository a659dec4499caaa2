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
    // For radio buttons and check boxes this leaves out the round or square mark, so it is
    // narrower than the control.
    QRect room;
    // Says where a caption narrower than its room begins: in the middle for push buttons, at the
    // left edge for everything else.
    bool centred = false;
};

// Gives nothing for controls that are neither a label nor a button, such as editors and plain
// containers. A caption may still be empty; callers have to skip those themselves.
std::optional<Caption> captionOf(QWidget* control)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        return Caption{label->text(), label->contentsRect()};
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (!button)
        return std::nullopt;
    // The room is asked of the style and not computed, because frame, mark and spacing depend on
    // the style and the scale factor. initFrom copies the button's size and state, without which
    // the style would measure an empty rectangle.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // Push button is the default, so any other kind of abstract button would be measured and
    // centred as one.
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
        // The class name keeps rows apart where two windows carry the same title.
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
        // Sizes and positions are measured only once the window is on the screen, when its layout
        // and font are settled.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        int captions = 0;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const std::optional<Caption> caption = captionOf(control);
            // isVisibleTo asks whether the control would show along with the window, so it leaves
            // out controls hidden on purpose.
            if (!caption || caption->text.isEmpty() || !control->isVisibleTo(window))
                continue;
            ++captions;
            const int width = control->fontMetrics().horizontalAdvance(caption->text);
            QVERIFY2(width <= caption->room.width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2 pixels and has %3")
                                    .arg(caption->text)
                                    .arg(width)
                                    .arg(caption->room.width())));
            // A centred caption starts after half of the free space: in a room from 10 with width
            // 100, a caption of 60 starts at 10 + 20 = 30.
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
        // Without this a window in which no caption was found would pass unchecked.
        QVERIFY(captions > 0);
        // The main window stays open as the background for the dialogs of the later rows.
        if (window != Form1)
            HideDialog(window);
    }

    // A dialog grows only for a caption that would otherwise be cut, and then by just what that
    // caption needs from the place its control was given.
    void dialogsKeepTheirDesignedSizeUnlessACaptionWouldBeCut_data()
    {
        // The casts are needed since the column is declared as Form*, and the value streamed in
        // must have exactly that type. Two windows are about pictures, so their rows are told
        // apart by "(composer)".
        QTest::addColumn<Form*>("window");
        QTest::addColumn<QSize>("designed");
        QTest::newRow("Homepage-Titel") << static_cast<Form*>(Form2) << QSize(427, 78);
        QTest::newRow("Text") << static_cast<Form*>(Form3) << QSize(309, 188);
        QTest::newRow("Fett/Kursiv") << static_cast<Form*>(Form4) << QSize(301, 189);
        QTest::newRow("Bild (composer)") << static_cast<Form*>(Form5) << QSize(282, 153);
        QTest::newRow("Bild") << static_cast<Form*>(Form6) << QSize(270, 160);
        QTest::newRow("Link") << static_cast<Form*>(Form7) << QSize(247, 148);
        QTest::newRow("Hintergrund") << static_cast<Form*>(Form8) << QSize(276, 157);
        QTest::newRow("Tabelle") << static_cast<Form*>(Form9) << QSize(137, 187);
        QTest::newRow("Zelle") << static_cast<Form*>(Form10) << QSize(138, 181);
        QTest::newRow("Kopfzelle") << static_cast<Form*>(Form11) << QSize(134, 187);
        QTest::newRow("Laufzeile") << static_cast<Form*>(Form12) << QSize(298, 158);
    }

    void dialogsKeepTheirDesignedSizeUnlessACaptionWouldBeCut()
    {
        QFETCH(Form*, window);
        QFETCH(QSize, designed);
        ShowDialog(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Hides the dialog also when a check fails, so it does not stay open during the next row.
        const auto hide = qScopeGuard([window] { HideDialog(window); });
        // Starting from the designed width means that a dialog may grow but never shrink.
        int needed = designed.width();
        QString widest;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const std::optional<Caption> caption = captionOf(control);
            // Centred captions are left out: their start depends on the button's own width, so
            // they have no fixed end that could push the window's edge outwards.
            if (!caption || caption->centred || caption->text.isEmpty())
                continue;
            // The end of the text when drawn from the left edge of its room. In a dialog designed
            // 276 wide, a caption starting at 20 and 260 wide ends at 280, so the window has to be
            // 280 wide.
            const int end = control->mapTo(window, caption->room.topLeft()).x() +
                            control->fontMetrics().horizontalAdvance(caption->text);
            if (end > needed) {
                needed = end;
                widest = caption->text;
            }
        }
        // Equality catches both a cut caption and needless growth. The height must stay as
        // designed in every case. "widest" is empty in the message when no caption needs more than
        // the design gives.
        QVERIFY2(window->size() == QSize(needed, designed.height()),
                 qPrintable(QStringLiteral("%1x%2, designed %3x%4, \"%5\" needs %6")
                                .arg(window->width())
                                .arg(window->height())
                                .arg(designed.width())
                                .arg(designed.height())
                                .arg(widest)
                                .arg(needed)));
        // The window on the screen must have followed, not only the widget's own idea of its size.
        QCOMPARE(window->windowHandle()->size(), window->size());
    }
};

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
