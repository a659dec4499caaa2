// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Windows.h"

#include <QDeadlineTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <poll.h>

namespace {

// Looks at the windows of an X server from outside, over an xcb connection of its own, and sends
// them messages as a window manager would. Most calls send a request and wait for its reply, which
// owned() frees with std::free, as xcb hands replies out from malloc; a missing reply becomes an
// empty result. answersPing and selectionText instead wait for events on the shared connection
// until a deadline, and drop the events they do not want.
template <class Reply> std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply)
{
    return {reply, &std::free};
}

} // namespace

X11Windows::X11Windows() : connection_(xcb_connect(nullptr, nullptr))
{
    // xcb_connect returns an object even when it fails, so the failure has to be asked for.
    if (xcb_connection_has_error(connection_))
        throw std::runtime_error("no X server");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

X11Windows::~X11Windows() { xcb_disconnect(connection_); }

// The 0 lets the server create the atom if it does not exist yet. A failed request gives
// XCB_ATOM_NONE.
std::uint32_t X11Windows::atom(const char* name)
{
    auto reply = owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

QString X11Windows::caption(std::uint32_t window)
{
    // The length counts units of four bytes, so up to 4096 bytes of a caption are read. A property
    // of another type yields no bytes and thus an empty caption.
    auto reply =
        owned(xcb_get_property_reply(connection_,
                                     xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"),
                                                      atom("UTF8_STRING"), 0, 1024),
                                     nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

// Looks at direct children of the root only, in the server's stacking order from bottom to top.
std::vector<std::pair<std::uint32_t, QString>> X11Windows::mapped()
{
    std::vector<std::pair<std::uint32_t, QString>> windows;
    auto tree =
        owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = owned(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        // A window may vanish between the two requests; it then has no attributes and is skipped.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            windows.emplace_back(children[i], caption(children[i]));
    }
    return windows;
}

QStringList X11Windows::mappedCaptions()
{
    QStringList captions;
    for (const auto& [window, name] : mapped())
        if (!name.isEmpty())
            captions << name;
    return captions;
}

std::optional<std::uint32_t> X11Windows::mappedWindow(const QString& wanted)
{
    // If several windows share the caption, the lowest in the stacking order is returned.
    for (const auto& [window, name] : mapped())
        if (name == wanted)
            return window;
    return std::nullopt;
}

void X11Windows::sendProtocol(std::uint32_t window, std::uint32_t protocol)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = protocol;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The ping's answer carries this window back, which is how answersPing tells whose answer it
    // is.
    event.data.data32[2] = window;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    // xcb collects requests in a buffer, and without the flush the message could stay there while
    // the caller waits for its effect.
    xcb_flush(connection_);
}

void X11Windows::pressCloseBox(std::uint32_t window)
{
    sendProtocol(window, atom("WM_DELETE_WINDOW"));
}

bool X11Windows::answersPing(std::uint32_t window, int timeoutMs)
{
    // The answer goes to the root window, for those who listen to it and to its children.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Events must be asked for before the ping goes out, or a quick answer could be missed.
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    const std::uint32_t ping = atom("_NET_WM_PING");
    sendProtocol(window, ping);
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const auto event = owned(xcb_poll_for_event(connection_));
        if (!event) {
            // Sleeps until the connection has data or the remaining time is up, so the loop does
            // not spin.
            pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&ready, 1, int(deadline.remainingTime()));
            continue;
        }
        const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
        // The top bit marks events sent by a client, as this answer is, and has to be masked off
        // before the type is compared.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && answer->data.data32[0] == ping &&
            answer->data.data32[2] == window)
            return true;
    }
    return false;
}

std::optional<std::uint32_t> X11Windows::primarySelectionOwner()
{
    auto reply = owned(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, XCB_ATOM_PRIMARY), nullptr));
    if (!reply || reply->owner == XCB_NONE)
        return std::nullopt;
    return reply->owner;
}

std::optional<QByteArray> X11Windows::selectionText(const char* selection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    // The selection's owner delivers its text as a property on a window, so a tiny one that is
    // never shown is made to receive it.
    const xcb_window_t requestor = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, requestor, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t property = atom("PAGORO_TEST_SELECTION");
    xcb_convert_selection(connection_, requestor, atom(selection), atom("UTF8_STRING"), property,
                          XCB_CURRENT_TIME);
    xcb_flush(connection_);
    std::optional<QByteArray> text;
    for (QDeadlineTimer deadline(5000); !deadline.hasExpired();) {
        auto event = owned(xcb_poll_for_event(connection_));
        if (!event) {
            QThread::msleep(10);
            continue;
        }
        // Other events, such as those answersPing asked for on the root window, may still arrive
        // here and are passed over.
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            continue;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        // XCB_NONE means that nobody owns the selection or the owner refused the conversion. The
        // result is then nullopt, whereas an empty selection gives an empty QByteArray.
        if (notify->property != XCB_NONE) {
            // The 1 deletes the property once it has been read to its end; 1 << 24 units of four
            // bytes allow for 64 MiB.
            auto reply = owned(
                xcb_get_property_reply(connection_,
                                       xcb_get_property(connection_, 1, requestor, property,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
                                       nullptr));
            if (reply)
                text = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                  xcb_get_property_value_length(reply.get()));
        }
        break;
    }
    xcb_destroy_window(connection_, requestor);
    xcb_flush(connection_);
    return text;
}
