/*
 * Places a mouse click on the steady clock from the window system's timestamp, holds the "Go"
 * moment until it is taken, and prints timings. StartupStep and StartupClock copy the environment
 * switch when made, so a later change does not reach them; the printing function itself does not
 * check it.
 */
#include "platform/os/startup_times.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace os {

namespace {

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr std::uint32_t kOldestClickMs = 60'000;

std::mutex& GoLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<GoMoment>& NotedGo()
{
    static std::optional<GoMoment> go;
    return go;
}

}  // namespace

SteadyTime ClickMoment(std::uint32_t eventServerMs, std::uint32_t serverNowMs, SteadyTime before, SteadyTime after,
                       SteadyTime seen)
{
    // Unsigned: a server clock that wrapped between the two readings still gives the age.
    const std::uint32_t age = serverNowMs - eventServerMs;
    // A click newer than the reading wraps to a huge age, 100 - 105 giving 4294967291, so the age
    // limit rejects it too.
    if (after < before || age > kOldestClickMs)
        return seen;
    // The server read its clock somewhere in the round trip; its middle is the best guess.
    const SteadyTime read = before + (after - before) / 2;
    // A trip from 1000 to 1004 ms and an age of 30 put the click at 972.
    const SteadyTime click = read - std::chrono::milliseconds(age);
    return std::min(click, seen);
}

void NoteGoMoment(const GoMoment& go)
{
    std::lock_guard<std::mutex> hold(GoLock());
    NotedGo() = go;
}

std::optional<GoMoment> TakeGoMoment()
{
    std::lock_guard<std::mutex> hold(GoLock());
    std::optional<GoMoment> go = NotedGo();
    // Emptied under the same lock as the copy, so two callers cannot both take one moment.
    NotedGo().reset();
    return go;
}

bool StartupTimesWanted()
{
    const char* value = std::getenv("KESTRANE_STARTUP_TIMES");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void PrintStartupTime(std::string_view step, double milliseconds)
{
    // One write per line: a reader sees whole lines even when another thread prints.
    std::fprintf(stderr, "kestrane: startup %.*s %.2f\n", int(step.size()), step.data(), milliseconds);
}

// Just a view of the name is kept, so its text must outlive the step.
StartupStep::StartupStep(std::string_view name)
    : m_name(name), m_running(StartupTimesWanted()), m_start(std::chrono::steady_clock::now())
{ }

StartupStep::~StartupStep()
{
    Stop();
}

void StartupStep::Stop()
{
    if (!m_running)
        return;
    // Cleared so that the destructor prints nothing after an explicit Stop.
    m_running = false;
    PrintStartupTime(m_name, Milliseconds(std::chrono::steady_clock::now() - m_start));
}

double StartupClock::Elapsed() const
{
    return Milliseconds(std::chrono::steady_clock::now() - m_start - m_excluded);
}

void StartupClock::FirstFrameShown()
{
    if (!m_wanted || m_told)
        return;
    m_told = true;
    PrintStartupTime("first-frame", Elapsed());
}

void StartupClock::FirstMessageSent()
{
    // A flag of its own lets the two milestones print in either order.
    if (!m_wanted || m_messageTold)
        return;
    m_messageTold = true;
    PrintStartupTime("first-message", Elapsed());
}

}  // namespace os
