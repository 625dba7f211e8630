// The choice of SDL's video driver from the environment: the user's own driver first, then
// X11 and Wayland where a display of theirs is named, and never none silently.
#include <gtest/gtest.h>

#include "platform/window/video_drivers.h"

namespace {

struct DriverCase {
    const char* name;
    const char* asked;
    const char* x11;
    const char* wayland;
    const char* drivers;
    const char* failure;
};

TEST(VideoDrivers, TheUsersDriverOrTheNamedDisplaysAndWhatFailureSays)
{
    const DriverCase cases[] = {
        // The user's driver is taken whatever the displays say.
        {"asked", "kmsdrm", ":0", "wayland-0", "kmsdrm", "cannot open a display with the video driver \"kmsdrm\""},
        {"asked without displays", "offscreen", nullptr, nullptr, "offscreen",
         "cannot open a display with the video driver \"offscreen\""},
        // X11 before Wayland, as SDL orders them; Wayland only where its display is named.
        {"both", nullptr, ":1", "wayland-1", "x11,wayland",
         "cannot open the display \":1\" nor the Wayland display \"wayland-1\""},
        {"x11", nullptr, "host:3.0", nullptr, "x11", "cannot open the display \"host:3.0\""},
        {"wayland", nullptr, nullptr, "wayland-0", "wayland", "cannot open the Wayland display \"wayland-0\""},
        // Empty counts as not set.
        {"empty ask", "", ":2", "", "x11", "cannot open the display \":2\""},
        {"nothing", nullptr, nullptr, nullptr, "", "cannot open a display: DISPLAY is not set"},
        {"all empty", "", "", "", "", "cannot open a display: DISPLAY is not set"},
    };
    for (const DriverCase& c : cases) {
        SCOPED_TRACE(c.name);
        const window::VideoDrivers chosen = window::ChooseVideoDrivers(c.asked, c.x11, c.wayland);
        EXPECT_EQ(chosen.names, c.drivers);
        EXPECT_EQ(chosen.failure, c.failure);
    }
}

}  // namespace
