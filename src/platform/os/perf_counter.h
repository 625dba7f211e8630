// The high-resolution counter that the engine's timer reads: a monotonic tick count
// and its fixed frequency. Tests install a manual counter that they advance by hand.
#pragma once

#include <cstdint>

namespace os {

class PerformanceCounter {
public:
    virtual ~PerformanceCounter() = default;
    virtual std::int64_t Frequency() const = 0;  // ticks per second
    virtual std::int64_t Now() const = 0;        // the present count
};

// The machine's monotonic clock, in nanoseconds.
class SystemCounter final : public PerformanceCounter {
public:
    std::int64_t Frequency() const override { return 1'000'000'000; }
    std::int64_t Now() const override;
};

// A counter that moves only when told to.
class ManualCounter final : public PerformanceCounter {
public:
    explicit ManualCounter(std::int64_t frequency = 1'000'000, std::int64_t start = 0)
        : m_frequency(frequency), m_now(start)
    { }

    std::int64_t Frequency() const override { return m_frequency; }
    std::int64_t Now() const override { return m_now; }

    void Advance(std::int64_t ticks) { m_now += ticks; }
    void AdvanceSeconds(double seconds) { m_now += std::int64_t(seconds * double(m_frequency)); }
    void Set(std::int64_t now) { m_now = now; }

private:
    std::int64_t m_frequency;
    std::int64_t m_now;
};

}  // namespace os
