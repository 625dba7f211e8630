/*
 * Times start-up steps on the steady clock and prints them to standard error. Each timer keeps the
 * switch's value from its construction; PrintStartupTime itself checks nothing, so callers must.
 */
#include "platform/os/startup_times.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os {

namespace {

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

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

// The name is only viewed, so its characters must outlive the step.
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
    // Cleared here so that the destructor, after an explicit Stop, prints nothing.
    m_running = false;
    PrintStartupTime(m_name, Milliseconds(std::chrono::steady_clock::now() - m_start));
}

double StartupClock::Elapsed() const
{
    // With 900 ms passed and 200 ms excluded, this gives 700.
    return Milliseconds(std::chrono::steady_clock::now() - m_start - m_excluded);
}

void StartupClock::FirstFrameShown()
{
    if (!m_wanted || m_told)
        return;
    m_told = true;
    PrintStartupTime("first-frame", Elapsed());
}

}  // namespace os
