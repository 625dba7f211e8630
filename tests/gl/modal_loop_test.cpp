// The modal loop under X: an idle form stops drawing and sleeps, yet a datagram that comes
// while it sleeps is taken and shown within fifty milliseconds, a window event wakes it,
// and an end that `done` reports ends it as soon.
#include <gtest/gtest.h>

#include <SDL.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kit/gl/gl_window.h"
#include "kit/net/loopback.h"
#include "platform/net/udp_socket.h"
#include "platform/window/widgets.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ModalLoopUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        video.emplace("x11");
        form.emplace("kestrane modal loop", 240, 120);
        ASSERT_TRUE(form->IsOpen());
        start = Clock::now();
    }
    void TearDown() override
    {
        form.reset();
        video.reset();
    }

    // Runs the loop until `over` says so (asked with the time since the set-up), keeping when
    // each frame was drawn.
    void Run(const std::function<bool(Clock::duration)>& over)
    {
        window::ModalLoop(
            *form,
            [&] {
                frames.push_back(Clock::now() - start);
                form->Label("label", "Kestrane", {8, 8, 200, 20});
            },
            [&] { return over(Clock::now() - start); });
        end = Clock::now() - start;
    }

    int FramesBetween(Clock::duration from, Clock::duration to) const
    {
        int count = 0;
        for (Clock::duration at : frames)
            count += at >= from && at < to ? 1 : 0;
        return count;
    }

    std::optional<gfx::gltest::SdlVideo> video;
    std::optional<window::Form> form;
    Clock::time_point start;
    Clock::duration end {};
    std::vector<Clock::duration> frames;
};

TEST_F(ModalLoopUnderX, AnIdleFormStopsDrawingAndAWindowEventDrawsItAgain)
{
    bool pushed = false;
    Run([&](Clock::duration since) {
        if (since >= 1500ms && !pushed) {
            SDL_Event event {};
            event.type = SDL_USEREVENT;
            SDL_PushEvent(&event);
            pushed = true;
        }
        return since >= 2000ms;
    });
    EXPECT_GE(FramesBetween(0ms, 1000ms), 1) << "the first picture";
    // Showing the window brings its own events; once they are over, nothing is drawn.
    EXPECT_EQ(FramesBetween(1000ms, 1500ms), 0) << "an idle form is drawn again and again";
    const int afterEvent = FramesBetween(1500ms, 2000ms);
    EXPECT_GE(afterEvent, 1) << "an event draws the form";
    EXPECT_LE(afterEvent, 5) << "and then a frame or two more, no more";
}

// Each wait ends at a moment of the loop's own turns: the datagrams come at moments spread
// over a turn of any length that could keep one waiting too long.
TEST_F(ModalLoopUnderX, ADatagramComingWhileItSleepsIsTakenAndShownWithinFiftyMilliseconds)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    net::UdpSocket socket;
    ASSERT_TRUE(socket.Bind(0, subnet.Host(1)));
    std::vector<Clock::duration> arrived;
    socket.OnDataArrival = [&] { arrived.push_back(Clock::now() - start); };

    constexpr int kDatagrams = 5;
    std::atomic<Clock::rep> sentAt[kDatagrams] = {};
    std::thread sender([&] {
        const int fd = loopback::BindUdp(subnet.Host(2), 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(std::uint16_t(socket.BoundPort()));
        ::inet_pton(AF_INET, subnet.Host(1).c_str(), &to.sin_addr);
        for (int i = 0; i < kDatagrams; ++i) {
            std::this_thread::sleep_until(start + 1200ms + i * 283ms);
            sentAt[i] = (Clock::now() - start).count();
            ::sendto(fd, "OK", 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        ::close(fd);
    });
    Run([&](Clock::duration since) { return since >= 2600ms; });
    sender.join();

    ASSERT_EQ(arrived.size(), std::size_t(kDatagrams)) << "a datagram was never taken";
    const Clock::duration first(sentAt[0].load());
    EXPECT_EQ(FramesBetween(first - 300ms, first), 0) << "the form was not idle before";
    for (int i = 0; i < kDatagrams; ++i) {
        SCOPED_TRACE(i);
        const Clock::duration sent(sentAt[i].load());
        EXPECT_LT(arrived[std::size_t(i)] - sent, 50ms) << "taken late";
        EXPECT_GE(FramesBetween(arrived[std::size_t(i)], sent + 50ms), 1)
            << "what the arrival changed was not shown at once";
    }
}

TEST_F(ModalLoopUnderX, AnEndReportedWhileItSleepsEndsItWithinFiftyMilliseconds)
{
    for (Clock::duration moment : {1000ms, 1067ms, 1133ms}) {
        std::atomic<bool> ended = false;
        std::atomic<Clock::rep> endedAt {0};
        const Clock::time_point begun = Clock::now();
        std::thread ender([&] {
            std::this_thread::sleep_until(begun + moment);
            endedAt = Clock::now().time_since_epoch().count();
            ended = true;
        });
        window::ModalLoop(
            *form, [] {}, [&] { return ended.load(); });
        const Clock::time_point over = Clock::now();
        ender.join();
        EXPECT_LT(over - Clock::time_point(Clock::duration(endedAt.load())), 50ms);
    }
}

}  // namespace
