// Nanoseconds per cut-and-convert of a state text (a plain one and one with negative and
// exponent numbers) and per own-motion step of the rider. The parse runs on every
// receiving station once per frame; it should stay well under a microsecond.
#include <chrono>
#include <cstdio>
#include <string_view>

#include "actors/Player.h"
#include "protocol/state_message.h"

namespace {

template <typename Step>
double NanosecondsPerCall(int calls, Step step)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        step(i);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

}  // namespace

int main()
{
    constexpr int kCalls = 1'000'000;
    const os::NumberText classic(".", ",");
    volatile float sink = 0.0f;

    const std::string_view messages[][2] = {
        {"plain", "VV10_PX1118_PY0_PZ10_VX0_VY1_VZ0"},
        {"signs and exponents", "VV-1.5E+01_PX-250.5_PY1.234568E+07_PZ-0.5_VX-0.0697565_VY0.9975641_VZ-8.742278E-08"},
    };
    for (const auto& [name, text] : messages) {
        const double ns = NanosecondsPerCall(kCalls, [&](int) {
            const ParsedState parsed = ParseStateMessage(text, classic);
            sink = sink + parsed.position[0];
        });
        std::printf("ParseStateMessage (%.*s): %.1f ns\n", int(name.size()), name.data(), ns);
    }

    Player rider(classic);
    rider.Initialize(0, 0);
    const double motion =
        NanosecondsPerCall(kCalls, [&](int i) { rider.DoEventsX(0.016f, (i & 1) ? 10.0f : -10.0f, ""); });
    sink = sink + rider.PosProp().y;
    std::printf("Player::DoEventsX own motion: %.1f ns\n", motion);

    Player receiver(classic);
    receiver.Initialize(0, 0);
    const double received = NanosecondsPerCall(kCalls, [&](int) { receiver.DoEventsX(0.016f, 10.0f, messages[0][1]); });
    std::printf("Player::DoEventsX received state: %.1f ns\n", received);
    return 0;
}
