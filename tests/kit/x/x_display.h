// A virtual X screen of a test's own, with a window manager so that windows get the focus
// as on a desk (or, asked, without one, as a kiosk's bare X server runs). The server picks a free display number itself and reports it (-displayfd):
// a number probed first and taken later can be taken by another run in between. It
// listens on its abstract socket only, which settles the claim, so that it never replaces
// the socket file of a server in another network namespace.
#pragma once

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "kit/host/child_process.h"
#include "kit/x/x_session.h"

class VirtualDisplay {
public:
    enum class Manager {
        Openbox,
        None
    };

    explicit VirtualDisplay(const std::string& screen = "1024x768x24", Manager manager = Manager::Openbox)
    {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return;
        m_server = std::make_unique<Child>(std::vector<std::string> {"Xvfb", "-displayfd", std::to_string(report[1]),
                                                                     "-screen", "0", screen, "-nolisten", "tcp",
                                                                     "-nolisten", "unix"},
                                           Child::Environment {}, std::filesystem::path {}, report[1]);
        ::close(report[1]);
        // The number comes once the server takes connections.
        const std::string number = ReadLine(report[0], std::chrono::seconds(20));
        ::close(report[0]);
        if (number.empty())
            return;
        m_name = ":" + number;
        if (manager == Manager::None) {
            m_ready = true;
            return;
        }
        m_manager =
            std::make_unique<Child>(std::vector<std::string> {"openbox"}, Child::Environment {{"DISPLAY", m_name}});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (Run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos) {
                m_ready = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~VirtualDisplay()
    {
        // The window manager first: it is a client of the server.
        m_manager.reset();
        m_server.reset();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Name() const { return m_name; }

    // A command with this display as its DISPLAY.
    std::string Run(const std::string& command) const { return Shell("DISPLAY=" + m_name + " " + command); }

private:
    // Digits up to the first newline, or empty after the timeout or at the end of the pipe.
    static std::string ReadLine(int fd, std::chrono::milliseconds timeout)
    {
        std::string line;
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd ready {fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, int(left.count()));
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0)
                return {};
            char c = 0;
            if (::read(fd, &c, 1) != 1)
                return {};
            if (c == '\n')
                return line;
            if (c < '0' || c > '9')
                return {};
            line += c;
        }
    }

    std::unique_ptr<Child> m_server;
    std::unique_ptr<Child> m_manager;
    std::string m_name;
    bool m_ready = false;
};
