// Small helpers of the tests that drive real programs under X: run a shell command and
// take its output, drive a display with xdotool, read back a BMP snapshot that a program
// wrote as pixels, measure areas of it, and read the speed a program saved.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A picture with its top row first, whichever row order its file keeps.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;

    Rgb At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Right and bottom are not part of it.
struct Area {
    int left, top, right, bottom;
};

// An uncompressed 24-bit BMP as pixels; false for anything else or a file cut short.
inline bool ReadBmp(const std::filesystem::path& path, Picture& picture)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    std::uint32_t offset = 0, compression = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t bitsPerPixel = 0;
    std::memcpy(&offset, &bytes[10], 4);
    std::memcpy(&width, &bytes[18], 4);
    std::memcpy(&height, &bytes[22], 4);
    std::memcpy(&bitsPerPixel, &bytes[28], 2);
    std::memcpy(&compression, &bytes[30], 4);
    if (bitsPerPixel != 24 || compression != 0 || width <= 0 || height == 0 || width > 65536 || height > 65536 ||
        height < -65536)
        return false;
    // A positive height keeps the bottom row first.
    const bool bottomUp = height > 0;
    const std::size_t rows = std::size_t(std::abs(height));
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    if (offset < 54 || offset + stride * rows > bytes.size())
        return false;
    picture.width = width;
    picture.height = int(rows);
    picture.pixels.resize(std::size_t(width) * rows);
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* row = &bytes[offset + stride * (bottomUp ? rows - 1 - y : y)];
        for (std::size_t x = 0; x < std::size_t(width); ++x)
            picture.pixels[y * std::size_t(width) + x] = {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]};
    }
    return true;
}

// The share of the area's pixels for which `is` holds, 0..1.
template <typename Test>
double Share(const Picture& picture, Area area, Test is)
{
    std::size_t count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            count += is(picture.At(x, y)) ? 1 : 0;
    return double(count) / (double(area.right - area.left) * double(area.bottom - area.top));
}

// Mean absolute difference of the colour channels of two pictures of one size over an area.
inline double MeanDifference(const Picture& a, const Picture& b, Area area)
{
    std::uint64_t sum = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const Rgb p = a.At(x, y), q = b.At(x, y);
            sum += std::uint64_t(std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b));
        }
    }
    return double(sum) / (3.0 * double(area.right - area.left) * double(area.bottom - area.top));
}

inline std::size_t DistinctColours(const Picture& picture)
{
    std::set<std::uint32_t> colours;
    for (const Rgb& p : picture.pixels)
        colours.insert(std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b);
    return colours.size();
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
    bool TakeSnapshot(const std::filesystem::path& file, Picture& picture, std::chrono::seconds timeout) const
    {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        KeyDown("p");
        const auto until = std::chrono::steady_clock::now() + timeout;
        // The program writes it elsewhere and renames it: once it is there, it is whole.
        while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        KeyUp("p");
        return ReadBmp(file, picture);
    }

private:
    std::string m_display;
};
