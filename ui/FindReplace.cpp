// SPDX-License-Identifier: GPL-3.0-or-later
#include "FindReplace.h"

#include "ClickHandlers.h"
#include "Form.h"
#include "Memo.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pagoro {

namespace {

// The button has no parent at first; it gets the dialog as parent once the column joins the
// dialog's layout.
QPushButton* newButton(const QString& caption, QVBoxLayout* column)
{
    auto* button = new QPushButton(caption);
    column->addWidget(button);
    return button;
}

// The direction matters only after wrapping. A match straight ahead gives an empty string, which
// wipes the previous message from the status line.
QString outcome(Found found, bool backwards)
{
    switch (found) {
    case Found::Ahead: return {};
    case Found::AfterWrapping:
        return backwards ? QStringLiteral("Am Anfang angekommen, am Ende weitergesucht")
                         : QStringLiteral("Am Ende angekommen, am Anfang weitergesucht");
    case Found::Nothing: break;
    }
    return QStringLiteral("Nicht gefunden");
}

} // namespace

// The editor is held by reference and must outlive the dialog. The widgets are made without a
// parent and pass to the dialog with the layout.
FindReplace::FindReplace(Memo& editor, QWidget* parent) : QDialog(parent), editor_(editor)
{
    setWindowTitle(QStringLiteral("Suchen und Ersetzen"));
    setObjectName(QStringLiteral("FindReplace"));
    setModal(false);

    FindField = new QLineEdit;
    ReplaceField = new QLineEdit;
    MatchCase = new QCheckBox(QStringLiteral("&Groß-/Kleinschreibung beachten"));
    WholeWords = new QCheckBox(QStringLiteral("nur ganze &Wörter"));
    Status = new QLabel;
    // The status line is empty when the size is fixed below, so room for a wrapping message has to
    // be reserved now.
    Status->setMinimumWidth(Status->fontMetrics().horizontalAdvance(
        QStringLiteral("Am Ende angekommen, am Anfang weitergesucht")));
    auto* findLabel = new QLabel(QStringLiteral("Suchen &nach:"));
    // The buddy makes the label's Alt shortcut move the focus to the field.
    findLabel->setBuddy(FindField);
    auto* replaceLabel = new QLabel(QStringLiteral("Ersetzen &durch:"));
    replaceLabel->setBuddy(ReplaceField);

    auto* fields = new QGridLayout;
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(FindField, 0, 1);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(ReplaceField, 1, 1);
    fields->addWidget(MatchCase, 2, 0, 1, 2);
    fields->addWidget(WholeWords, 3, 0, 1, 2);
    fields->addWidget(Status, 4, 0, 1, 2);
    fields->setRowStretch(5, 1);

    auto* buttons = new QVBoxLayout;
    FindNextButton = newButton(QStringLiteral("Weiter&suchen"), buttons);
    FindPreviousButton = newButton(QStringLiteral("&Zurücksuchen"), buttons);
    ReplaceButton = newButton(QStringLiteral("E&rsetzen"), buttons);
    ReplaceAllButton = newButton(QStringLiteral("&Alle ersetzen"), buttons);
    CloseButton = newButton(QStringLiteral("Schließen"), buttons);
    buttons->addStretch();
    FindNextButton->setDefault(true);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    // This has to follow the filling of the layouts, as the size hint is worked out from their
    // contents.
    setFixedSize(sizeHint());

    OnClick(FindNextButton, this, &FindReplace::FindNext);
    OnClick(FindPreviousButton, this, &FindReplace::FindPrevious);
    OnClick(ReplaceButton, this, &FindReplace::Replace);
    OnClick(ReplaceAllButton, this, &FindReplace::ReplaceAll);
    // The button takes the same way out as Escape, so both end in hideEvent.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

void FindReplace::Open()
{
    const QString selected = editor_.selectedText();
    // An empty selection or one with a line break leaves the earlier search text in place.
    if (!selected.isEmpty() && !selected.contains(u'\n') && !selected.contains(u'\r'))
        FindField->setText(selected);
    Status->clear();
    // show() does nothing for a window already open, so raising and activating bring it back to
    // the front.
    show();
    raise();
    activateWindow();
    FindField->setFocus();
    // With the old text selected, typing replaces it at once.
    FindField->selectAll();
}

void FindReplace::FindNext() { find(false); }

void FindReplace::FindPrevious() { find(true); }

void FindReplace::Replace()
{
    const auto found = ReplaceFound(editor_, FindField->text(), ReplaceField->text(), options());
    // Replacing counts as a forward search, so a wrap is reported as having passed the end.
    Status->setText(outcome(found, false));
}

void FindReplace::ReplaceAll()
{
    const int count = ReplaceEvery(editor_, FindField->text(), ReplaceField->text(), options());
    // Zero, one and several places each need their own wording; 3 gives "3 Stellen ersetzt".
    Status->setText(count == 0   ? QStringLiteral("Keine Stelle gefunden")
                    : count == 1 ? QStringLiteral("1 Stelle ersetzt")
                                 : QStringLiteral("%1 Stellen ersetzt").arg(count));
}

// F3 without a text to find asks for one.
void FindReplace::find(bool backwards)
{
    // Open() may fill the field from the editor's selection, but nothing is searched until the
    // next call.
    if (FindField->text().isEmpty()) {
        Open();
        return;
    }
    const auto found = FindText(editor_, FindField->text(), options(), backwards);
    Status->setText(outcome(found, backwards));
    // The search also works while the dialog is hidden, where the status line cannot be seen, so a
    // failure is made audible.
    if (found == Found::Nothing && !isVisible())
        QApplication::beep();
}

// Without a window manager nobody else would give the keyboard back to the page.
void FindReplace::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimizing; only a hide by
    // the program itself hands the focus back.
    if (!event->spontaneous())
        ActivateLastActiveWindow();
}

// The boxes are read afresh for each search, so a changed tick counts from the next one. The
// values go by position: case first, then whole words.
SearchOptions FindReplace::options() const
{
    return {MatchCase->isChecked(), WholeWords->isChecked()};
}

} // namespace pagoro
