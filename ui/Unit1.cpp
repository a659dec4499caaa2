// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "BrowserPreview.h"
#include "ClickHandlers.h"
#include "DocumentFile.h"
#include "FindReplace.h"
#include "KeptPages.h"
#include "Markup.h"
#include "Memo.h"
#include "PageCheckWindow.h"
#include "PageKeeper.h"
#include "PushButton.h"
#include "RecoveryFolder.h"
#include "Unit10.h"
#include "Unit11.h"
#include "Unit12.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit6.h"
#include "Unit7.h"
#include "Unit8.h"
#include "Unit9.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollArea>

#include <ctime>

using namespace pagoro;

// Builds the main window and connects its buttons and keys to work on the page. The kButtons table
// drives the creation of the buttons, whose handlers either change document_ at once or show
// another window. Clearing, opening and saving also involve keeper_, and the first two reset
// PageCheck, whose findings would belong to the former page. The constructor first makes the
// widgets, then the keeper, then the check window and the keys. Closing passes through closeEvent,
// where the keeper has to agree first.
TForm1* Form1 = nullptr;

namespace {

// One row holds what createButtons needs for one button. The member pointers let a single loop
// store the button in its own TForm1 field and connect its own handler.
struct ButtonRow {
    PushButton* TForm1::*button;
    const char* caption;
    bool inScrollBox; // else in GroupBox1
    int top;
    int height;
    void (TForm1::*handler)();
};

// By button number. The window's controls are created in tab order: the buttons by number, then
// the editor.
const ButtonRow kButtons[] = {
    {&TForm1::Button1, "Neu", false, 24, 25, &TForm1::Button1Click},
    {&TForm1::Button2, "Öffnen", false, 56, 25, &TForm1::Button2Click},
    {&TForm1::Button3, "Speichern", false, 88, 25, &TForm1::Button3Click},
    {&TForm1::Button4, "Ende", false, 136, 25, &TForm1::Button4Click},
    {&TForm1::Button5, "Grundgerüst (A)", true, 8, 25, &TForm1::Button5Click},
    {&TForm1::Button6, "Text", true, 232, 25, &TForm1::Button6Click},
    {&TForm1::Button7, "Link", true, 72, 25, &TForm1::Button7Click},
    {&TForm1::Button8, "Bild", true, 104, 25, &TForm1::Button8Click},
    {&TForm1::Button9, "Zeilenumbruch", true, 136, 25, &TForm1::Button9Click},
    {&TForm1::Button10, "Absatz", true, 168, 25, &TForm1::Button10Click},
    {&TForm1::Button11, "Trennlinie", true, 200, 25, &TForm1::Button11Click},
    {&TForm1::Button12, "Hintergrund", true, 40, 25, &TForm1::Button12Click},
    {&TForm1::Button13, "Tabelle", true, 264, 25, &TForm1::Button13Click},
    {&TForm1::Button14, "Tabelleneintrag (A)", true, 296, 25, &TForm1::Button14Click},
    {&TForm1::Button15, "Zelle Anfang", true, 328, 25, &TForm1::Button15Click},
    {&TForm1::Button16, "Kopfzelle Anfang", true, 388, 21, &TForm1::Button16Click},
    {&TForm1::Button17, "Tabelleneintrag (E)", true, 432, 25, &TForm1::Button17Click},
    {&TForm1::Button18, "Laufzeile", true, 464, 25, &TForm1::Button18Click},
    {&TForm1::Button19, "Grundgerüst (E)", true, 496, 25, &TForm1::Button19Click},
    {&TForm1::Button20, "Zelle Ende", true, 356, 25, &TForm1::Button20Click},
    {&TForm1::Button21, "Kopfzelle Ende", true, 412, 17, &TForm1::Button21Click},
};

// GroupBox1 and GroupBox2 fit this width: 8 to the left, 137 wide, 8 to the right.
constexpr int kPanelWidth = 153;
// Buttons in the column end at 8 + 97 = 105. ScrollBox1 is 129 wide, which leaves 19 for its frame
// and the vertical scroll bar.
constexpr int kButtonColumnWidth = 110;
// That is 496 + 25. A button placed lower needs a larger value, as the column has a fixed size and
// would cut it off.
constexpr int kButtonColumnHeight = 521; // the lower edge of "Grundgerüst (E)"

// Gives the path as bytes in the encoding Qt uses for file names, not always UTF-8.
std::string osPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What the empty page tells of pages kept in the recovery folder.
QString keptPagesLine(std::size_t count)
{
    // With nothing kept the line is empty, so the constructor sets no notice.
    if (count == 0)
        return {};
    return (count == 1 ? QStringLiteral("1 Seite ist gesichert")
                       : QStringLiteral("%1 Seiten sind gesichert").arg(count)) +
           QStringLiteral(": Öffnen, dann Wiederherstellung.");
}

// The action belongs to `window`, and its key works wherever the focus is in that window. Another
// top-level window has to be given the action itself, as createKeys does for FindDialog.
QAction* newAction(QWidget* window, const QString& caption, const QKeySequence& key)
{
    auto* action = new QAction(caption, window);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    window->addAction(action);
    return action;
}

} // namespace

// Members are initialised in the order of their declaration, so HPQT must stay declared before
// document_, which is bound to *HPQT here. The editor has no parent until createEditor, which
// keeps it behind the buttons in the tab order.
TForm1::TForm1()
    : Form(Kind::Main, QStringLiteral("Pagoro 1.1"), {751, 574}, {216, 126}), HPQT(new Memo),
      OpenDialog1(this, FileDialog::Mode::Open), SaveDialog1(this, FileDialog::Mode::Save),
      document_(*HPQT, DocumentBuffer::Kind::Page)
{
    createPanel();
    createButtons();
    createEditor();
    keeper_ = new PageKeeper(document_, HPQT, this);
    // The keeper must exist by now, as it names the folder. In the sidebar, kept pages can be
    // reached from the file dialogs, where the quiet line sends the user.
    OpenDialog1.showInSidebar(keeper_->folder());
    SaveDialog1.showInSidebar(keeper_->folder());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(HPQT, 1);

    PreviewAction = NewPreviewAction(this);
    OnClick(PreviewAction, this, &TForm1::PreviewClick);
    PageCheck = new PageCheckWindow(*HPQT, document_, this);
    PageCheckAction = NewPageCheckAction(this);
    OnClick(PageCheckAction, this, &TForm1::PageCheckClick);
    createKeys();
    HPQT->SetQuietLine(
        keptPagesLine(KeptPagesOfEndedPrograms(RecoveryFolderPath(), std::time(nullptr))));
}

void TForm1::createKeys()
{
    FindDialog = new FindReplace(*HPQT, this);
    FindAction = newAction(this, QStringLiteral("Suchen und Ersetzen"), Qt::CTRL | Qt::Key_F);
    OpenAction = newAction(this, QStringLiteral("Öffnen"), Qt::CTRL | Qt::Key_O);
    SaveAction = newAction(this, QStringLiteral("Speichern"), Qt::CTRL | Qt::Key_S);
    FindNextAction = newAction(this, QStringLiteral("Weitersuchen"), Qt::Key_F3);
    FindPreviousAction = newAction(this, QStringLiteral("Zurücksuchen"), Qt::SHIFT | Qt::Key_F3);
    // The find window is a window of its own, so the keys for searching again are added there too
    // and also work while it is active.
    FindDialog->addActions({FindNextAction, FindPreviousAction});
    OnClick(FindAction, this, &TForm1::FindClick);
    OnClick(OpenAction, this, &TForm1::Button2Click);
    OnClick(SaveAction, this, &TForm1::Button3Click);
    OnClick(FindNextAction, FindDialog, &FindReplace::FindNext);
    OnClick(FindPreviousAction, FindDialog, &FindReplace::FindPrevious);
    // PreviewAction and PageCheckAction must already exist, which is why the constructor calls
    // createKeys after making them.
    HPQT->SetLeadingMenuActions(
        {PreviewAction, PageCheckAction, FindAction, OpenAction, SaveAction});
}

void TForm1::createPanel()
{
    Panel1 = new QFrame(this);
    Panel1->setFixedWidth(kPanelWidth);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setAutoFillBackground(true);

    GroupBox1 = new QGroupBox(QStringLiteral("Kontrollen"), Panel1);
    GroupBox1->setGeometry(8, 8, 137, 169);
    GroupBox2 = new QGroupBox(QStringLiteral("Elemente"), Panel1);
    // The lower edge is 184 + 385 = 569, within the window's height of 574.
    GroupBox2->setGeometry(8, 184, 137, 385);

    ScrollBox1 = new QScrollArea(GroupBox2);
    ScrollBox1->setGeometry(4, 16, 129, 361);
    ScrollBox1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Keeps the scroll box itself from being a tab stop; the focus goes straight to the buttons,
    // and scrollFocusedButtonIntoView brings them into sight.
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // setWidget takes ownership, so no parent is given. createButtons puts buttons into this
    // widget, hence createPanel has to run first.
    auto* column = new QWidget;
    column->setFixedSize(kButtonColumnWidth, kButtonColumnHeight);
    ScrollBox1->setWidget(column);
}

void TForm1::createButtons()
{
    int number = 0;
    for (const ButtonRow& row : kButtons) {
        QWidget* container = row.inScrollBox ? ScrollBox1->widget() : GroupBox1;
        auto* button = new PushButton(QString::fromUtf8(row.caption), container);
        // The name comes from the row's position, not from its member pointer. A row out of order
        // would give a button the name of another, and would shift the tab order as well.
        button->setObjectName(QStringLiteral("Button%1").arg(++number));
        button->setGeometry(8, row.top, row.inScrollBox ? 97 : 75, row.height);
        this->*row.button = button;
        OnClick(button, this, row.handler);
    }
    Button14->setToolTip(QStringLiteral("Tabelleneintrag (Anfang)"));
    Button17->setToolTip(QStringLiteral("Tabelleneintrag (Ende)"));
    // The signal reports focus changes in the whole application, so `now` may be null or lie in
    // another window; scrollFocusedButtonIntoView ignores both.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { scrollFocusedButtonIntoView(now); });
}

// The focus signal comes from the application: it still arrives while QWidget's destructor hides
// the window, when this window's own members are gone.
TForm1::~TForm1() { disconnect(qApp, &QApplication::focusChanged, this, nullptr); }

// The editor joins the window after the buttons: it is the last tab stop.
void TForm1::createEditor()
{
    HPQT->setParent(this);
    HPQT->setObjectName(QStringLiteral("HPQT"));
    HPQT->setAccessibleName(QStringLiteral("HTML-Quelltext"));
}

void TForm1::scrollFocusedButtonIntoView(QWidget* focused)
{
    if (focused && ScrollBox1->widget()->isAncestorOf(focused))
        ScrollBox1->ensureWidgetVisible(focused, 0, 0);
}

void TForm1::Button1Click()
{
    // The keeper has to see the page before Clear empties it. Its answer decides whether the quiet
    // line tells of a kept page or is emptied.
    const bool kept = keeper_->Discard();
    document_.Clear();
    HPQT->SetQuietLine(
        kept ? QStringLiteral("Die vorige Seite ist gesichert: Öffnen, dann Wiederherstellung.")
             : QString());
    PageCheck->PageReplaced();
}

void TForm1::Button2Click()
{
    // A cancelled dialog gives no path, and then page, notice and findings stay as they are.
    if (const auto path = OpenDialog1.run()) {
        HPQT->SetQuietLine({});
        // LoadDocument can return an error instead of throwing it. It is held here and thrown only
        // after Replace has run to its end and PageReplaced has cleared the former page's
        // findings, so the window already fits the new page when the error is reported.
        std::optional<AppError> cut;
        keeper_->Replace(osPath(*path), [&] { cut = LoadDocument(document_, osPath(*path)); });
        PageCheck->PageReplaced();
        if (cut)
            throw *cut;
    }
}

void TForm1::Button3Click()
{
    if (const auto path = SaveDialog1.run()) {
        // If this throws, Saved is not reached, and the keeper does not take the page for saved.
        SaveDocument(document_, osPath(*path));
        keeper_->Saved();
    }
}

void TForm1::Button4Click() { HideDialog(this); }

void TForm1::closeEvent(QCloseEvent* event)
{
    // Qt delivers the event accepted, so it is refused first. If ApproveEnd throws,
    // Form::closeEvent is skipped and the event stays refused, which keeps the window open with
    // its page.
    event->ignore();
    Guarded([&] {
        keeper_->ApproveEnd();
        Form::closeEvent(event);
    });
}

// The global form pointers are read at the click, not when the button is connected. This matters
// because CreateForms makes the other windows after Form1, whose constructor has by then connected
// these handlers. A handler that shows a window leaves the writing to that window; the others
// write to document_ at once.
void TForm1::Button5Click() { ShowDialog(Form2); }
void TForm1::Button6Click() { ShowDialog(Form3); }
void TForm1::Button7Click() { ShowDialog(Form7); }
void TForm1::Button8Click() { ShowDialog(Form6); }
void TForm1::Button9Click() { LineBreakTag(document_); }
void TForm1::Button10Click() { ParagraphTag(document_); }
void TForm1::Button11Click() { RuleTag(document_); }
void TForm1::Button12Click() { ShowDialog(Form8); }
void TForm1::Button13Click() { ShowDialog(Form9); }
void TForm1::Button14Click() { RowStart(document_); }
void TForm1::Button15Click() { ShowDialog(Form10); }
void TForm1::Button16Click() { ShowDialog(Form11); }
void TForm1::Button17Click() { RowEnd(document_); }
void TForm1::Button18Click() { ShowDialog(Form12); }
void TForm1::Button19Click() { FootSkeleton(document_); }
void TForm1::Button20Click() { CellEnd(document_); }
void TForm1::Button21Click() { HeaderCellEnd(document_); }
void TForm1::PreviewClick()
{
    // The text comes from the document, not from the file on disk, so changes not yet saved are
    // shown too. The file's path and the encoding's name go along with it.
    ShowInBrowser(document_.GetText(), document_.File(), EncodingName(document_.GetEncoding()));
}
// The check reads the text as the editor holds it, which is what its places count in.
void TForm1::PageCheckClick() { PageCheck->Check(HPQT->text(), document_.GetEncoding()); }
void TForm1::FindClick() { FindDialog->Open(); }
