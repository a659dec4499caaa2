// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PageSearch.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pagoro {

// "Suchen und Ersetzen": the program's own small window for finding and replacing in the page
// editor. It stays open beside the page; Escape closes it and Enter finds the next match. What
// happened shows in a line at its foot: a search that went on from the other end of the page, a
// text not found, the number of places replaced.
class FindReplace : public QDialog {
    Q_OBJECT

public:
    FindReplace(Memo& editor, QWidget* parent);

    // Shows the window with the find field ready; a selection within one line is taken as the
    // text to find.
    void Open();
    void FindNext();
    void FindPrevious();
    void Replace();
    void ReplaceAll();

    QLineEdit* FindField = nullptr;
    QLineEdit* ReplaceField = nullptr;
    QCheckBox* MatchCase = nullptr;
    QCheckBox* WholeWords = nullptr;
    QPushButton* FindNextButton = nullptr;
    QPushButton* FindPreviousButton = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* ReplaceAllButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QLabel* Status = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void find(bool backwards);
    SearchOptions options() const;

    Memo& editor_;
};

} // namespace pagoro
