// SPDX-License-Identifier: GPL-3.0-or-later
// Whole programs as a desktop sees them, under the X server named by DISPLAY: the time from
// starting the process until its window is mapped and its event loop has answered a ping (it has
// then shown and painted the window and waits for input), and the largest resident size the
// kernel reports for the process when it ends. Pagoro takes no arguments, so its document is
// opened through its own window: Tab to "Öffnen", Enter, the file's path typed into the file
// dialog, Enter, with xdotool.

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(60);

class XServer {
public:
    XServer() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("no X server");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Maps of top-level windows, and the answers to pings, which Qt sends to the root window
        // for its structure-notify listeners.
        const std::uint32_t mask =
            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        protocols_ = atom("WM_PROTOCOLS");
        ping_ = atom("_NET_WM_PING");
        delete_ = atom("WM_DELETE_WINDOW");
        pidAtom_ = atom("_NET_WM_PID");
    }
    ~XServer() { xcb_disconnect(connection_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The next top-level window that the process maps.
    xcb_window_t waitForMappedWindow(pid_t pid)
    {
        for (;;) {
            const auto event = nextEvent();
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                continue;
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (!map->override_redirect && pidOf(map->window) == pid)
                return map->window;
        }
    }

    void waitForUnmap(xcb_window_t window)
    {
        for (;;) {
            const auto event = nextEvent();
            if ((event->response_type & 0x7f) == XCB_UNMAP_NOTIFY &&
                reinterpret_cast<const xcb_unmap_notify_event_t*>(event.get())->window == window)
                return;
        }
    }

    // Returns once the window's event loop has handled everything the server sent it before.
    void ping(xcb_window_t window)
    {
        send(window, ping_);
        for (;;) {
            const auto event = nextEvent();
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const auto* reply = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (reply->data.data32[0] == ping_ && reply->data.data32[2] == window)
                return;
        }
    }

    void pressCloseBox(xcb_window_t window) { send(window, delete_); }

private:
    using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                connection_,
                xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        if (!reply)
            throw std::runtime_error("no atom");
        return reply->atom;
    }

    pid_t pidOf(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
                nullptr),
            &std::free);
        if (!reply || xcb_get_property_value_length(reply.get()) != 4)
            return -1;
        return pid_t(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
    }

    void send(xcb_window_t window, xcb_atom_t protocol)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols_;
        event.data.data32[0] = protocol;
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = window;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    Event nextEvent()
    {
        const auto deadline = Clock::now() + kTimeout;
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
                return Event(event, &std::free);
            if (xcb_connection_has_error(connection_))
                throw std::runtime_error("X connection lost");
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                throw std::runtime_error("the program did not answer in time");
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, int(left.count()));
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_atom_t protocols_, ping_, delete_, pidAtom_;
};

pid_t spawn(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + command[0]);
    return pid;
}

// Waits for the process and returns its peak resident size in MB.
double finish(pid_t pid)
{
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the program failed");
    return double(usage.ru_maxrss) / 1024.0;
}

void run(const std::vector<std::string>& command)
{
    if (finish(spawn(command)) < 0)
        throw std::runtime_error("unreachable");
}

// One connection for the whole run: a virtual X server without clients resets itself, and a
// connection made meanwhile fails.
XServer& xServer()
{
    static XServer server;
    return server;
}

QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QStringLiteral("/var/tmp/pagoro-bench-XXXXXX"));
    return dir;
}

// A page of table rows of 10 MB.
const std::string& tenMegabytePage()
{
    static const std::string path = [] {
        std::string text;
        for (int row = 0; text.size() < 10'000'000; ++row)
            text += "<tr><td border=1 width=50 height=100>Zelle " + std::to_string(row) +
                    "</td></tr>\r\n";
        const std::string name = scratch().filePath(QStringLiteral("page.html")).toStdString();
        std::ofstream(name, std::ios::binary) << text;
        return name;
    }();
    return path;
}

// Seconds from the start of the process until its window is mapped and answers; its peak
// resident size in MB.
std::pair<double, double> startUpOf(const std::string& program)
{
    XServer& server = xServer();
    const auto start = Clock::now();
    const pid_t pid = spawn({program});
    const xcb_window_t window = server.waitForMappedWindow(pid);
    server.ping(window);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    server.pressCloseBox(window);
    return {seconds, finish(pid)};
}

// The two programs take turns, so that a burst of load on the shared machine hits both alike.
// The time is Pagoro's; the counters give both programs' times and peak sizes.
void startUpAgainstMinimalQt(benchmark::State& state)
{
    double pagoroSeconds = 0, minimalSeconds = 0;
    for (auto _ : state) {
        const auto [pagoro, pagoroMb] = startUpOf(PAGORO_PROGRAM);
        const auto [minimal, minimalMb] = startUpOf(MINIMAL_PROGRAM);
        state.SetIterationTime(pagoro);
        pagoroSeconds += pagoro;
        minimalSeconds += minimal;
        state.counters["pagoro_peak_rss_mb"] = pagoroMb;
        state.counters["minimal_peak_rss_mb"] = minimalMb;
    }
    const double runs = double(state.iterations());
    state.counters["pagoro_ms"] = 1000 * pagoroSeconds / runs;
    state.counters["minimal_ms"] = 1000 * minimalSeconds / runs;
}

void holdingTenMegabytesInPagoro(benchmark::State& state)
{
    XServer& server = xServer();
    for (auto _ : state) {
        const pid_t pid = spawn({PAGORO_PROGRAM});
        const xcb_window_t window = server.waitForMappedWindow(pid);
        server.ping(window);
        run({"xdotool", "key", "Tab", "Return"});
        const xcb_window_t dialog = server.waitForMappedWindow(pid);
        server.ping(dialog);
        run({"xdotool", "type", "--delay", "1", tenMegabytePage()});
        run({"xdotool", "key", "Return"});
        server.waitForUnmap(dialog);
        server.ping(window);
        server.pressCloseBox(window);
        state.counters["peak_rss_mb"] = finish(pid);
    }
}

void holdingTenMegabytesInMinimalQt(benchmark::State& state)
{
    XServer& server = xServer();
    for (auto _ : state) {
        const pid_t pid = spawn({MINIMAL_PROGRAM, tenMegabytePage()});
        const xcb_window_t window = server.waitForMappedWindow(pid);
        server.ping(window);
        server.pressCloseBox(window);
        state.counters["peak_rss_mb"] = finish(pid);
    }
}

} // namespace

BENCHMARK(startUpAgainstMinimalQt)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(holdingTenMegabytesInPagoro)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(holdingTenMegabytesInMinimalQt)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
