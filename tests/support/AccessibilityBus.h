// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A desktop's accessibility bus, private to one process: a D-Bus session of its own with the
// AT-SPI bus launched in it, as a screen reader's user has. Started before the application
// object, so that Qt's bridge comes up on it and stays on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class AccessibilityBus {
public:
    AccessibilityBus() = default;
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    ~AccessibilityBus()
    {
        for (pid_t pid : {launcher_, session_})
            if (pid > 0) {
                // The launcher takes its own bus and registry down with it.
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }

    // Points this process's environment at the new bus; false with the reason in `error`.
    bool Start(std::string& error)
    {
        int out[2];
        if (pipe(out) != 0)
            return fail(error, "no pipe");
        session_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, out[1]);
        close(out[1]);
        std::string address;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            address += c;
        close(out[0]);
        if (address.empty())
            return fail(error, "dbus-daemon cannot be started");
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        unsetenv("NO_AT_BRIDGE");

        launcher_ = spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, -1);
        // The bridge looks for the launcher's name on the session bus once, as it starts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::system("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                           "org.a11y.Bus.GetAddress >/dev/null 2>&1") != 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return fail(error, "at-spi-bus-launcher (at-spi2-core) did not come up");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    // The servers end with this process, however it ends, and keep none of its output open.
    static pid_t spawn(std::initializer_list<const char*> command, int output)
    {
        std::vector<char*> argv;
        for (const char* part : command)
            argv.push_back(const_cast<char*>(part));
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(output >= 0 ? output : null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }

    static bool fail(std::string& error, const char* why)
    {
        error = why;
        return false;
    }

    pid_t session_ = 0;
    pid_t launcher_ = 0;
};
