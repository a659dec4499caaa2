// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PageCheck.h"

#include <QWidget>

#include <string>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace pagoro {

class DocumentBuffer;
class Memo;
class PageCheckRunner;

// "Seite prüfen": checks the page editor's text in a child process and shows what it found, one
// line per finding, in a small modeless window of its own; each finding is also marked in the
// editor. Clicking a line or Enter on it puts the editor's caret there. Escape closes the window.
class PageCheckWindow : public QWidget {
    Q_OBJECT

public:
    // The page is the editor's document, whose encoding follows the page's declaration.
    PageCheckWindow(Memo& editor, const DocumentBuffer& page, QWidget* mainWindow);

    // Shows the window and checks the page; a check still running is ended. Only reads.
    void Check(std::string page, Encoding encoding);
    // The page was replaced: a running check ends, the marks and the list go, the window hides.
    void PageReplaced();

    QLabel* Status = nullptr;
    QListWidget* Findings = nullptr;

    // Hiding it while it is active gives the keyboard back to the main window.
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void start(std::string page, Encoding encoding);
    void showResult(const PageCheckResult& result);
    void showFailure();
    void goTo(QListWidgetItem* item);

    Memo& editor_;
    const DocumentBuffer& page_;
    PageCheckRunner* runner_ = nullptr;
    std::string checked_;
    Encoding encoding_ = Encoding::Windows1252;
};

// "Seite prüfen" on F7 anywhere in the window.
QAction* NewPageCheckAction(QWidget* window);

} // namespace pagoro
