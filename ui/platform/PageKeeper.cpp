// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageKeeper.h"

#include "RecoveryFolder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QWidget>

namespace pagoro {

namespace {

// Turns timers, editor events and the program's end into calls on one recovery record, handing it
// the document's current text each time. A repeating timer and a single-shot one, which noticed
// changes restart, both lead to keep(). The two endings differ: quitting passes the page to
// Discard(), a session's commit request keeps it, and both then flush, so they return only after
// the writing is done.
std::chrono::milliseconds interval(std::chrono::milliseconds normal)
{
    bool valid = false;
    const int set = qEnvironmentVariableIntValue("PAGORO_RECOVERY_INTERVAL_MS", &valid);
    return valid && set > 0 ? std::chrono::milliseconds(set) : normal;
}

} // namespace

PageKeeper::PageKeeper(DocumentBuffer& document, QWidget* editor, QObject* parent)
    : QObject(parent), document_(document), record_(RecoveryFolderPath())
{
    regular_.setInterval(interval(kLongestGap));
    connect(&regular_, &QTimer::timeout, this, &PageKeeper::keep);
    regular_.start();
    pause_.setSingleShot(true);
    pause_.setInterval(interval(kTypingPause));
    connect(&pause_, &QTimer::timeout, this, &PageKeeper::keep);
    editor->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PageKeeper::end);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, &PageKeeper::keepForSession);
}

void PageKeeper::discard() { record_.Discard(document_.GetText()); }

void PageKeeper::saved() { record_.Saved(document_.GetText()); }

// start() on a running timer restarts it, so the snapshot comes one pause after the last change,
// not the first.
void PageKeeper::noticeChange() { pause_.start(); }

QString PageKeeper::folder() const { return QFile::decodeName(record_.folder().c_str()); }

bool PageKeeper::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop: noticeChange(); break;
    default: break;
    }
    // The event is only observed. False passes it on to the editor, which has yet to apply it.
    return false;
}

void PageKeeper::keep() { record_.Keep(document_.GetText()); }

// The program ends however it was asked to: the page goes with it.
void PageKeeper::end()
{
    record_.Discard(document_.GetText());
    flush();
}

// The session may end the program without another word.
void PageKeeper::keepForSession(QSessionManager&)
{
    keep();
    flush();
}

} // namespace pagoro
