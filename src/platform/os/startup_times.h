// Start-up timings on standard error, off unless KESTRANE_STARTUP_TIMES=1 is in the
// environment: one line per timed step, "kestrane: startup <step> <ms>", and at the end
// "kestrane: startup first-frame <ms>", from the click on the dialog's "Go" to the first
// frame shown, less the one second of the timer's warm-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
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

using SteadyTime = std::chrono::steady_clock::time_point;

// When a click reached the window system, on the steady clock. `eventServerMs` is the
// server's timestamp of the click and `serverNowMs` its clock read by a round trip that
// began at `before` and ended at `after`; both are milliseconds that wrap at 2^32 from an
// origin of the server's own, and that clock is taken to run at the steady clock's rate.
// `seen` is when the program first saw the click: the answer is never later, and is `seen`
// itself when the readings cannot be right (a round trip that ends before it began, a
// click older than a minute or newer than the reading).
SteadyTime ClickMoment(std::uint32_t eventServerMs, std::uint32_t serverNowMs, SteadyTime before, SteadyTime after,
                       SteadyTime seen);

// "Go", as the dialog saw it: the click's moment and the program's first sight of it.
struct GoMoment {
    SteadyTime click;
    SteadyTime seen;
    // The round trip that read the server's clock: the click's moment is good to half of it.
    std::chrono::steady_clock::duration clockTrip {};
};
// Kept for the start-up clock; taking it leaves none.
void NoteGoMoment(const GoMoment& go);
std::optional<GoMoment> TakeGoMoment();

// The way from "Go" to the first frame: started at "Go", told the time it should not count.
class StartupClock {
public:
    StartupClock() : StartupClock(std::chrono::steady_clock::now()) { }
    explicit StartupClock(SteadyTime start) : m_wanted(StartupTimesWanted()), m_start(start) { }

    bool Wanted() const { return m_wanted; }
    SteadyTime Start() const { return m_start; }
    void Exclude(std::chrono::steady_clock::duration d) { m_excluded += d; }
    // The time from the start, less what was excluded, in milliseconds.
    double Elapsed() const;
    // Prints the first-frame line once; later calls print nothing.
    void FirstFrameShown();
    // The same for "first-message", the first state message sent to the other stations:
    // what a listener on the network sees first, a little before the first frame.
    void FirstMessageSent();

private:
    bool m_wanted;
    bool m_told = false;
    bool m_messageTold = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::duration m_excluded {};
};

}  // namespace os
