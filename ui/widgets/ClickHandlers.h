// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ErrorBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QObject>

#include <exception>
#include <new>

// How the windows' click handlers are wired: each runs guarded, its errors shown in the error box.
namespace pagoro {

// Runs one event handler. No exception leaves it: an error is shown in the error box and the
// program goes on; what the handler did before the error stays done.
template <class Handler> void Guarded(Handler&& handler) noexcept
{
    try {
        handler();
    } catch (const std::bad_alloc&) {
        ReportError("Zu wenig Arbeitsspeicher");
    } catch (const std::exception& e) {
        ReportError(e.what());
    } catch (...) {
        ReportError("Unbekannter Fehler");
    }
}

// A window's handler as a slot that runs it guarded.
template <class Window> auto GuardedSlot(Window* window, void (Window::*handler)())
{
    return [window, handler] { Guarded([&] { (window->*handler)(); }); };
}

// Runs a window's click handler, guarded, whenever the button is clicked or the action
// triggered.
template <class Window>
void OnClick(QAbstractButton* button, Window* window, void (Window::*handler)())
{
    QObject::connect(button, &QAbstractButton::clicked, window, GuardedSlot(window, handler));
}
template <class Window> void OnClick(QAction* action, Window* window, void (Window::*handler)())
{
    QObject::connect(action, &QAction::triggered, window, GuardedSlot(window, handler));
}

} // namespace pagoro
