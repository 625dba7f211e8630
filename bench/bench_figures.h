// What the ride benchmark and the peer benchmark both measure, taken the same way in each:
// the run's options, the moments frames were shown, the figures over the frames after a
// warm-up, the peak resident memory, a picture check, and the one line of results that
// scripts/run-bench-peer reads (`RESULT key=value ...`); with the CPU clocks the project's
// benchmarks read. Header only: the peer links none of the project's code.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// CPU time of the calling thread, and of the whole process (every thread of it), in seconds.
inline double ThreadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
inline double ProcessCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The run both sides make along the path: its frames, the first of them that warm up, and
// where its last frame's picture goes, if anywhere (`--frames N --warm-up N --picture FILE`).
struct RunOptions {
    int frames = 1500;
    int warmUp = 150;
    std::string picture;

    // False for a name that is none of the run's options.
    bool Take(const std::string& name, const char* value)
    {
        if (name == "--frames")
            frames = std::atoi(value);
        else if (name == "--warm-up")
            warmUp = std::atoi(value);
        else if (name == "--picture")
            picture = value;
        else
            return false;
        return true;
    }
    // At least one frame of warm-up, and a frame measured after it.
    bool Valid() const { return warmUp >= 1 && frames > warmUp; }
};

struct FrameFigures {
    int measured = 0;  // frames after the warm-up
    double framesPerSecond = 0.0;
    double p50Ms = 0.0;  // frame time, the median
    double p99Ms = 0.0;
};

// The moment each frame was shown. Room for all of them is taken up front, so that taking a
// moment never allocates in the frames measured.
class FrameTimes {
public:
    FrameTimes(int warmUpFrames, int totalFrames) : m_warmUp(warmUpFrames)
    {
        m_shown.reserve(std::size_t(totalFrames));
    }

    void Shown() { m_shown.push_back(Clock::now()); }
    int Count() const { return int(m_shown.size()); }
    Clock::time_point First() const { return m_shown.front(); }

    // Frame k's time is the time since frame k - 1 was shown; the rate counts the frames
    // after the warm-up over the time they took.
    FrameFigures Measure() const
    {
        FrameFigures f;
        if (Count() <= m_warmUp + 1 || m_warmUp < 1)
            return f;
        std::vector<double> times;
        for (std::size_t k = std::size_t(m_warmUp); k < m_shown.size(); ++k)
            times.push_back(Milliseconds(m_shown[k - 1], m_shown[k]));
        f.measured = int(times.size());
        f.framesPerSecond = f.measured / (Milliseconds(m_shown[std::size_t(m_warmUp) - 1], m_shown.back()) * 1e-3);
        std::sort(times.begin(), times.end());
        f.p50Ms = NearestRank(times, 0.50);
        f.p99Ms = NearestRank(times, 0.99);
        return f;
    }

private:
    static double NearestRank(const std::vector<double>& sorted, double p)
    {
        const std::size_t rank = std::size_t(std::ceil(p * double(sorted.size())));
        return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
    }

    int m_warmUp;
    std::vector<Clock::time_point> m_shown;
};

// The process's resident high-water mark, in KiB.
inline long PeakRssKib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A frame that shows the city has thousands of colours; an empty or flat one has a few.
inline std::size_t DistinctColours(std::vector<std::uint32_t> pixels)
{
    for (std::uint32_t& p : pixels)
        p &= 0x00FFFFFFu;  // alpha is not part of the picture
    std::sort(pixels.begin(), pixels.end());
    return std::size_t(std::unique(pixels.begin(), pixels.end()) - pixels.begin());
}

// A picture as a binary PPM, for looking at what a run drew. Pixels are ARGB words, rows
// from the top unless `bottomUp` (as OpenGL reads them).
inline bool WritePpm(const std::string& file, const std::vector<std::uint32_t>& pixels, int width, int height,
                     bool bottomUp)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* from = pixels.data() + std::size_t(bottomUp ? height - 1 - y : y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = from[x];
            row[std::size_t(x) * 3] = static_cast<unsigned char>((p >> 16) & 0xFF);
            row[std::size_t(x) * 3 + 1] = static_cast<unsigned char>((p >> 8) & 0xFF);
            row[std::size_t(x) * 3 + 2] = static_cast<unsigned char>(p & 0xFF);
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    return std::fclose(out) == 0;
}

// `RESULT key=value ...` on standard output, in the order the fields were added.
class ResultLine {
public:
    explicit ResultLine(const char* engine) { Add("engine", engine); }

    void Add(const char* key, const std::string& value) { m_text += std::string(" ") + key + "=" + value; }
    void Add(const char* key, long value) { Add(key, std::to_string(value)); }
    void Add(const char* key, double value, int decimals)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        Add(key, std::string(text));
    }
    void AddPoint(const char* key, float x, float y, float z)
    {
        char text[96];
        std::snprintf(text, sizeof text, "%.3f,%.3f,%.3f", double(x), double(y), double(z));
        Add(key, std::string(text));
    }
    void AddFrames(const FrameFigures& f)
    {
        Add("measured", long(f.measured));
        Add("fps", f.framesPerSecond, 2);
        Add("p50_ms", f.p50Ms, 3);
        Add("p99_ms", f.p99Ms, 3);
    }
    void Print() const
    {
        std::printf("RESULT%s\n", m_text.c_str());
        std::fflush(stdout);
    }

private:
    std::string m_text;
};

}  // namespace bench
