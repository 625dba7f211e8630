// Start-up timings on standard error, off unless KESTRANE_STARTUP_TIMES=1 is in the
// environment: one line per timed step, "kestrane: startup <step> <ms>", and at the end
// "kestrane: startup first-frame <ms>", from the dialog's "Go" to the first frame shown,
// less the timer's warm-up.
#pragma once

#include <chrono>
#include <string_view>

namespace os {

bool StartupTimesWanted();
void PrintStartupTime(std::string_view step, double milliseconds);

// Times one step, from its making to Stop (or its end, when not stopped before).
class StartupStep {
public:
    explicit StartupStep(std::string_view name);
    ~StartupStep();
    StartupStep(const StartupStep&) = delete;
    StartupStep& operator=(const StartupStep&) = delete;

    void Stop();

private:
    std::string_view m_name;
    bool m_running;
    std::chrono::steady_clock::time_point m_start;
};

// The way from "Go" to the first frame: started at "Go", told the time it should not count.
class StartupClock {
public:
    StartupClock() : m_wanted(StartupTimesWanted()), m_start(std::chrono::steady_clock::now()) { }

    bool Wanted() const { return m_wanted; }
    void Exclude(std::chrono::steady_clock::duration d) { m_excluded += d; }
    // The time from the start, less what was excluded, in milliseconds.
    double Elapsed() const;
    // Prints the first-frame line once; later calls print nothing.
    void FirstFrameShown();

private:
    bool m_wanted;
    bool m_told = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::duration m_excluded {};
};

}  // namespace os
