// Small helpers of the tests that drive real programs under X: run a shell command and
// take its output, drive a display with xdotool, take the BMP snapshot a riding program
// writes as a picture (kit/pictures measures it), and read the speed a program saved.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "kit/pictures/picture.h"

// Output of a shell command, without the trailing newline.
inline std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The rider's speed in a saved settings record (bytes 24..27, a float); -1 without one.
inline float SavedSpeed(const std::filesystem::path& config)
{
    std::ifstream in(config, std::ios::binary);
    char record[46] = {};
    if (!in.read(record, sizeof record))
        return -1.0f;
    float speed = 0;
    std::memcpy(&speed, record + 24, 4);
    return speed;
}

// xdotool on one X display: the test's own DISPLAY when no name is given.
class XDriver {
public:
    explicit XDriver(std::string display = {}) : m_display(std::move(display)) { }

    std::string Run(const std::string& command) const
    {
        return Shell(m_display.empty() ? command : "DISPLAY=" + m_display + " " + command);
    }

    // The first visible window whose title starts with `name`, once it is mapped.
    std::string FindWindow(const std::string& name, std::chrono::seconds timeout) const
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            // A prefix: the accented title does not match reliably as a whole.
            std::string id = Run("xdotool search --onlyvisible --name '^" + name + "' 2>/dev/null | head -n 1");
            if (!id.empty())
                return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    void KeyDown(const std::string& key) const { Run("xdotool keydown " + key); }
    void KeyUp(const std::string& key) const { Run("xdotool keyup " + key); }

    // Held, not tapped: the program reads key states once per frame.
    void HoldKey(const std::string& key, std::chrono::milliseconds duration) const
    {
        KeyDown(key);
        std::this_thread::sleep_for(duration);
        KeyUp(key);
    }

    // Clicks at a window-relative pixel, after letting a frame see the pointer there.
    void ClickAt(const std::string& id, int x, int y) const
    {
        Run("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Run("xdotool click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // Holds P until the riding program has written a new snapshot `file`, and reads it.
    bool TakeSnapshot(const std::filesystem::path& file, testkit::Picture& picture, std::chrono::seconds timeout) const
    {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        KeyDown("p");
        const auto until = std::chrono::steady_clock::now() + timeout;
        // The program writes it elsewhere and renames it: once it is there, it is whole.
        while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        KeyUp("p");
        return testkit::ReadBmp(file, picture);
    }

private:
    std::string m_display;
};
