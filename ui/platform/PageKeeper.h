// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"
#include "PageRecovery.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <string>

class QSessionManager;
class QWidget;

namespace pagoro {

// Keeps the main window's page in the recovery folder while it holds unsaved text, and when it
// is cleared, replaced or the program ends, without asking anything. Typing is noticed through
// the editor's key events; any other change at the latest by the next regular snapshot. Tests may
// set both intervals with PAGORO_RECOVERY_INTERVAL_MS.
class PageKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLongestGap{30000};
    static constexpr std::chrono::milliseconds kTypingPause{2000};

    PageKeeper(DocumentBuffer& document, QWidget* editor, QObject* parent);

    // Before "Neu" clears the page.
    void discard();
    // Runs load, which replaces the page or throws and leaves it as it was.
    template <class Load> void replace(Load load)
    {
        std::string old = document_.GetText();
        load();
        record_.Replaced(std::move(old), document_.GetText());
    }
    // After the page was written to a file.
    void saved();

    // The page may have changed: it is kept once the changes pause. An editor's change signal can
    // be connected here.
    void noticeChange();

    // Keeps the page now if it is unsaved; the writing goes on in the background.
    void keep();
    // Returns when everything kept so far is written.
    void flush() { record_.Flush(); }

    QString folder() const;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void end();
    void keepForSession(QSessionManager& session);

    DocumentBuffer& document_;
    PageRecovery record_;
    QTimer regular_;
    QTimer pause_;
};

} // namespace pagoro
