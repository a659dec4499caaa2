// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The top-level windows of the X server, seen from outside the program as a window manager
// sees them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class X11Windows {
public:
    X11Windows();
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    // The captions of the mapped top-level windows.
    QStringList mappedCaptions();
    std::optional<std::uint32_t> mappedWindow(const QString& caption);

    // What a window manager sends when the user clicks a window's close box.
    void pressCloseBox(std::uint32_t window);

    // Whether the window's program answers a window manager's ping in time: it has then handled
    // everything the X server sent it before, the first paint of a new window included.
    bool answersPing(std::uint32_t window, int timeoutMs);

    // The window that owns the primary selection (what is selected on the screen), if any.
    std::optional<std::uint32_t> primarySelectionOwner();

    // The text of a selection ("PRIMARY", "CLIPBOARD") as its owner hands it out, if it does so
    // within a few seconds.
    std::optional<QByteArray> selectionText(const char* selection);

private:
    std::uint32_t atom(const char* name);
    void sendProtocol(std::uint32_t window, std::uint32_t protocol);
    QString caption(std::uint32_t window);
    std::vector<std::pair<std::uint32_t, QString>> mapped();

    struct xcb_connection_t* connection_;
    std::uint32_t root_;
};
