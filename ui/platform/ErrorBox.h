// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QObject>

#include <exception>
#include <string>

namespace pagoro {

// Shows the error box: the message and a period, the application's title as caption, the stop
// icon and one OK button, modal to the whole program. Afterwards the window that was active
// before is active again.
void ReportError(const std::string& message);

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

// Runs a window's click handler, guarded, whenever the button is clicked.
template <class Window>
void OnClick(QAbstractButton* button, Window* window, void (Window::*handler)())
{
    QObject::connect(button, &QAbstractButton::clicked, window,
                     [window, handler] { Guarded([&] { (window->*handler)(); }); });
}

} // namespace pagoro
