// The station link under load: the North station sends its state message to South, East
// and West on loopback every frame for a few seconds, unpaced and at fixed frame rates;
// each receiver polls its dialog's socket once per frame in its own loop (threads stand in
// for the other machines) and applies the last text to its rider. Prints, per receiver,
// messages sent, received and applied, the loss, and the delay from a send to the end of
// the receiver poll that used it. Needs port 666 (root, or ip_unprivileged_port_start).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actors/Player.h"
#include "protocol/state_message.h"
#include "stations/frmParam.h"
#include "stations/state_link.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 3.0;
constexpr std::size_t kMaxMessages = 1 << 22;  // the speed field carries the sequence number
const os::NumberText kClassic(".", ",");

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct ReceiverFigures {
    std::int64_t received = 0;
    std::int64_t applied = 0;
    std::int64_t frames = 0;
    std::int64_t late = 0;  // applied more than one receiver frame after it was sent
    std::vector<double> delaysMicroseconds;
};

void Receive(frmParam& param, const std::vector<std::atomic<std::int64_t>>& sentAt, const std::atomic<bool>& running,
             double frameSeconds, ReceiverFigures& figures)
{
    param.Winsock1.OnDataArrival = [&] {
        ++figures.received;
        param.Winsock1_DataArrival();
    };
    Player rider(kClassic);
    long long lastApplied = -1;
    auto nextFrame = Clock::now();
    // One more round after the North stops, so that the last message can be counted.
    for (bool last = false; !last;) {
        last = !running.load(std::memory_order_acquire);
        param.Winsock1.Poll();
        const std::int64_t polled = Now();
        ++figures.frames;
        const ParsedState parsed = ParseStateMessage(param.sDATA_P, kClassic);
        if (parsed.Ok() && (long long)parsed.speed != lastApplied) {
            lastApplied = (long long)parsed.speed;
            rider.DoEventsX(0.0f, 0.0f, param.sDATA_P);
            ++figures.applied;
            const double delay = double(polled - sentAt[std::size_t(lastApplied)].load()) / 1000.0;
            figures.delaysMicroseconds.push_back(delay);
            // A message waits at most one receiver frame when frames are paced.
            figures.late += frameSeconds > 0.0 && delay > frameSeconds * 1.0e6 * 1.1;
        }
        if (frameSeconds > 0.0) {
            nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds));
            std::this_thread::sleep_until(nextFrame);
        }
    }
    // Datagrams still queued when the North stopped count as received, not as used.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    param.Winsock1.Poll();
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

void Run(std::vector<std::unique_ptr<frmParam>>& stations, double framesPerSecond)
{
    const double frameSeconds = framesPerSecond > 0.0 ? 1.0 / framesPerSecond : 0.0;
    std::vector<std::atomic<std::int64_t>> sentAt(kMaxMessages);
    std::atomic<bool> running {true};
    ReceiverFigures figures[3];
    std::vector<std::thread> receivers;
    for (int r = 0; r < 3; ++r)
        receivers.emplace_back(Receive, std::ref(*stations[std::size_t(r + 1)]), std::cref(sentAt), std::cref(running),
                               frameSeconds, std::ref(figures[r]));

    frmParam& north = *stations[0];
    Player rider(kClassic);
    std::size_t sent = 0;
    const auto start = Clock::now();
    auto nextFrame = start;
    while (Clock::now() - start < std::chrono::duration<double>(kSeconds) && sent < kMaxMessages) {
        const std::string message = FormatStateMessage(float(sent), rider.POSX(), rider.DirPropV(), kClassic);
        sentAt[sent].store(Now());
        SendStateMessage(north, message);
        ++sent;
        if (frameSeconds > 0.0) {
            nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds));
            std::this_thread::sleep_until(nextFrame);
        }
    }
    running.store(false, std::memory_order_release);
    for (std::thread& t : receivers)
        t.join();

    const double perSecond = 1.0 / kSeconds;
    std::printf("North %s: %.0f messages/s to each receiver\n",
                framesPerSecond > 0.0 ? (std::to_string(int(framesPerSecond)) + " frames/s").c_str() : "unpaced",
                double(sent) * perSecond);
    const char* names[] = {"South", "East", "West"};
    for (int r = 0; r < 3; ++r) {
        const ReceiverFigures& f = figures[r];
        std::printf("  %-5s  received %9.0f/s  applied %9.0f/s  lost %6.2f%%  frames %9.0f/s"
                    "  later than next frame %lld  delay median %8.1f us  p99 %8.1f us\n",
                    names[r], double(f.received) * perSecond, double(f.applied) * perSecond,
                    100.0 * double(std::int64_t(sent) - f.received) / double(sent), double(f.frames) * perSecond,
                    (long long)f.late, Percentile(f.delaysMicroseconds, 0.5), Percentile(f.delaysMicroseconds, 0.99));
    }
}

}  // namespace

int main()
{
    std::vector<std::unique_ptr<frmParam>> stations;
    void (frmParam::*const set[])() = {&frmParam::opt_N_Click, &frmParam::opt_S_Click, &frmParam::opt_E_Click,
                                       &frmParam::opt_W_Click};
    for (int s = 0; s < 4; ++s) {
        auto param = std::make_unique<frmParam>();
        param->txtIP_N = "127.0.0.1";
        param->txtIP_S = "127.0.0.2";
        param->txtIP_E = "127.0.0.3";
        param->txtIP_W = "127.0.0.4";
        ((*param).*set[s])();
        if (!param->Winsock1.IsOpen()) {
            std::fprintf(stderr, "cannot bind %s:666 (needs root or ip_unprivileged_port_start)\n",
                         param->sIP_P.c_str());
            return 1;
        }
        stations.push_back(std::move(param));
    }
    stations[0]->chknetValue = 1;
    // The receivers' frames run at the North's rate, as four machines showing one ride do.
    for (double framesPerSecond : {60.0, 1000.0, 0.0})
        Run(stations, framesPerSecond);
    return 0;
}
