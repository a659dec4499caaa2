// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"
#include "PageRecovery.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QSessionManager;

namespace pagoro {

class Memo;

// Keeps the main window's page in the recovery folder while it holds unsaved text, and when it
// is cleared, replaced or the program ends, without asking anything. Every change of the page
// editor, whoever made it, starts the pause after which the page is kept; the regular snapshot
// catches the rest. Tests may set the pause with PAGORO_RECOVERY_PAUSE_MS and the regular
// interval with PAGORO_RECOVERY_INTERVAL_MS.
//
// An unsaved page that cannot be kept is not given up at the user's word: "Neu", "Öffnen" and the
// end throw PageNotKept and leave it. The same command given again with the page unchanged goes
// ahead: the user has been told. Where nobody can answer (a termination signal, logging out), a
// page the folder does not take goes to a file in the home folder.
class PageKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLongestGap{30000};
    static constexpr std::chrono::milliseconds kTypingPause{2000};
    // How long a command waits for its page to be kept.
    static constexpr std::chrono::milliseconds kLongestWait{1000};

    PageKeeper(DocumentBuffer& document, Memo* editor, QObject* parent);

    // Before "Neu" clears the page. True when the page was unsaved and is kept.
    bool Discard();
    // Runs load, which replaces the page with the file at the path or throws and leaves it as it
    // was. A kept page that is opened is kept on in its own file: claimed before it is read.
    template <class Load> void Replace(const std::string& path, Load load)
    {
        std::string old = document_.GetText();
        keepBefore(Command::Open, old);
        const std::optional<std::string> kept = record_.Claim(path);
        try {
            load();
        } catch (...) {
            // A load that failed may have emptied the page all the same: the page before stays
            // where it was kept, and what is typed now is kept apart from it.
            if (const TextDigest now = digestNow(); now != TextDigest::Of(old))
                record_.Replaced(std::move(old), now);
            throw;
        }
        if (kept)
            record_.Adopted(std::move(old), digestNow(), *kept);
        else
            record_.Replaced(std::move(old), digestNow());
    }
    // Before the program ends at the user's word ("Ende", the close box).
    void ApproveEnd();
    // After the page was written to a file.
    void Saved();

    // The page may have changed: it is kept once the changes pause.
    void NoticeChange();

    // Keeps the page now if it is unsaved; the writing goes on in the background.
    void KeepNow();
    // Returns when everything kept so far is written.
    void Flush() { record_.Flush(); }

    // Another window's text, kept at the end in a file that carries the window's name when
    // unkept returns one that is not empty. Asked as long as the window exists.
    void KeepAtEnd(QObject* window, std::string name, std::function<std::string()> unkept);

    QString folder() const;

private:
    enum class Command { New, Open, End };

    // Read in slices: a page just loaded may be held by the editor alone.
    TextDigest digestNow() const
    {
        return TextDigest::Of(*document_.GetTextInSlices(PageRecovery::kSlice));
    }

    bool keepBefore(Command command, const std::string& text);
    void continueKeeping();
    void end();
    void keepUnanswered();
    void keepForSession(QSessionManager& session);

    struct Apart {
        QPointer<QObject> window;
        std::string name;
        std::function<std::string()> unkept;
    };

    DocumentBuffer& document_;
    PageRecovery record_;
    QTimer regular_;
    QTimer pause_;
    // Changed since the last snapshot: an unchanged page is not read again.
    bool changed_ = true;
    // A change dropped the snapshot in slices under way.
    bool snapshotDropped_ = false;
    std::optional<std::pair<Command, TextDigest>> refused_;
    bool endApproved_ = false;
    std::optional<TextDigest> keptUnanswered_;
    std::vector<Apart> apart_;
};

} // namespace pagoro
