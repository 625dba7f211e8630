// The engine's timer: seconds since StartTimer, and since the previous relative reading,
// as 32-bit floats from the performance counter.
#include "engine/cls3dEngine.h"

void cls3dEngine::StartTimer()
{
    CounterFrequency = m_counter->Frequency();
    CounterStart = m_counter->Now();
    LastTime = 0.0f;
}

void cls3dEngine::StartTimerSince(double secondsAgo)
{
    StartTimer();
    if (secondsAgo > 0.0 && CounterFrequency > 0)
        CounterStart -= std::int64_t(secondsAgo * double(CounterFrequency));
}

float cls3dEngine::ElapsedSeconds() const
{
    // Never started, or a counter without a frequency: time stands still at 0.
    if (CounterFrequency <= 0)
        return 0.0f;
    std::int64_t ticks = m_counter->Now() - CounterStart;
    return float(CounterToNumber(ticks) / CounterToNumber(CounterFrequency));
}

float cls3dEngine::GetAbsTimeDiff()
{
    return ElapsedSeconds();
}

float cls3dEngine::GetRelTimeDiff()
{
    float t = ElapsedSeconds();
    float result = t - LastTime;
    LastTime = t;
    return result;
}
