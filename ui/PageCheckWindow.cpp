// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageCheckWindow.h"

#include "DocumentBuffer.h"
#include "Memo.h"
#include "PageCheckRunner.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace pagoro {

namespace {

// Runs a page check through PageCheckRunner and turns its outcome into list rows, editor marks and
// a status line. Check goes through start, which keeps the text and encoding it hands over.
// showResult compares that snapshot with the editor's present state and goes back to start if they
// differ, so the places shown belong to the text that was checked. A finding's row carries its
// line and column under the two roles below, and goTo reads them to move the caret.
constexpr int kLineRole = Qt::UserRole;
constexpr int kColumnRole = Qt::UserRole + 1;

// Zero does not come here: showResult has a sentence of its own for it.
QString findingsCount(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 Fehler gefunden.")
                      : QStringLiteral("%1 Fehler gefunden.").arg(count);
}

} // namespace

// Qt::Window makes this a top-level window although it has a parent; the parent still owns it and
// deletes it.
PageCheckWindow::PageCheckWindow(Memo& editor, const DocumentBuffer& page, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), editor_(editor), page_(page),
      runner_(new PageCheckRunner(this))
{
    setObjectName(QStringLiteral("PageCheckWindow"));
    setWindowTitle(QStringLiteral("Seite prüfen"));
    resize(520, 260);
    Status = new QLabel(this);
    Findings = new QListWidget(this);
    Findings->setAccessibleName(QStringLiteral("Gefundene Fehler"));
    Findings->setUniformItemSizes(true);
    Status->setBuddy(Findings);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Status);
    layout->addWidget(Findings, 1);

    connect(Findings, &QListWidget::itemClicked, this, &PageCheckWindow::goTo);
    connect(Findings, &QListWidget::itemActivated, this, &PageCheckWindow::goTo);
    connect(runner_, &PageCheckRunner::finished, this, &PageCheckWindow::showResult);
    connect(runner_, &PageCheckRunner::failed, this, &PageCheckWindow::showFailure);
}

void PageCheckWindow::Check(std::string page, Encoding encoding)
{
    start(std::move(page), encoding);
    show();
    raise();
    activateWindow();
}

void PageCheckWindow::start(std::string page, Encoding encoding)
{
    // The snapshot must be in place before the runner starts, because showResult measures the
    // editor against it.
    checked_ = std::move(page);
    encoding_ = encoding;
    editor_.clearMarks(Memo::MarkLayer::Structure);
    Findings->clear();
    Status->setText(QStringLiteral("Die Seite wird geprüft …"));
    // Last: a child found gone as the page goes in tells so at once.
    runner_->start(checked_, encoding_);
}

void PageCheckWindow::PageReplaced()
{
    // The check of the former page is stopped before its snapshot, marks and rows are cleared.
    runner_->stop();
    checked_.clear();
    editor_.clearMarks(Memo::MarkLayer::Structure);
    Findings->clear();
    Status->clear();
    hide();
}

void PageCheckWindow::showResult(const PageCheckResult& result)
{
    // The page changed while it was checked, or its encoding with its declaration: the places
    // would be wrong, so check it as it is now. Reading the text lets the encoding follow.
    const std::string& now = editor_.text();
    if (now != checked_ || page_.GetEncoding() != encoding_) {
        // start takes the page by value, so the editor's text is copied into a new snapshot. The
        // rounds end with the first check during which neither text nor encoding changes.
        start(now, page_.GetEncoding());
        return;
    }
    std::vector<std::pair<int, int>> places;
    for (const PageFinding& finding : result.findings) {
        // Passing Findings to the constructor appends the item and gives it to the list, which
        // deletes it on clear().
        auto* item = new QListWidgetItem(QString::fromStdString(FindingLine(finding)), Findings);
        item->setData(kLineRole, finding.line);
        item->setData(kColumnRole, finding.column);
        places.emplace_back(finding.line, finding.column);
    }
    // The result may list fewer findings than it counts: with a total of 250 and 200 listed, this
    // row speaks of the other 50, while the status line says 250.
    if (result.total > result.findings.size()) {
        auto* more = new QListWidgetItem(
            QString::fromStdString(MoreFindingsLine(result.total - result.findings.size())),
            Findings);
        // Enabled but not selectable, and without a kLineRole value, so goTo leaves the caret
        // alone for this row.
        more->setFlags(Qt::ItemIsEnabled);
    }
    editor_.markPlaces(Memo::MarkLayer::Structure, places);
    Status->setText(result.total == 0 ? QStringLiteral("Keine Fehler gefunden.")
                                      : findingsCount(result.total));
    Findings->setCurrentRow(0);
}

// Only the status changes: start has already emptied the list and the marks.
void PageCheckWindow::showFailure()
{
    Status->setText(QStringLiteral("Prüfung abgebrochen: sie hat zu lange gedauert oder ist "
                                   "gescheitert."));
}

void PageCheckWindow::goTo(QListWidgetItem* item)
{
    if (!item || !item->data(kLineRole).isValid())
        return;
    editor_.goToPlace(item->data(kLineRole).toInt(), item->data(kColumnRole).toInt());
    // The list is in another top-level window, so setFocus alone would not bring the keyboard to
    // the editor; its window has to become active too.
    editor_.window()->activateWindow();
    editor_.setFocus();
}

void PageCheckWindow::setVisible(bool visible)
{
    // Asked before hiding, since a hidden window is no longer the active one.
    const bool active = isActiveWindow();
    QWidget::setVisible(visible);
    if (!visible && active)
        editor_.window()->activateWindow();
}

void PageCheckWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The action belongs to `window`, and addAction is what makes its key work there. Without the call
// for context menus, some platforms would leave the key out of them.
QAction* NewPageCheckAction(QWidget* window)
{
    auto* action = new QAction(QStringLiteral("Seite prüfen"), window);
    action->setShortcut(Qt::Key_F7);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    window->addAction(action);
    return action;
}

} // namespace pagoro
