// The set-up dialog under a real X display with a window manager: its window, typing into
// a size box, "Go" at its place, and closing the window. The xdotool script runs beside the
// modal loop; the model is only looked at once the loop has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/os/number_text.h"
#include "settings/settings_record.h"
#include "stations/frmParam.h"
#include "stations/frmParam_view.h"

#include "kit/gl/gl_window.h"
#include "kit/x/x_session.h"

namespace {

using namespace std::chrono_literals;

// xdotool on the test's own display.
const XDriver kX;

std::string FindDialog()
{
    return kX.FindWindow("Param.*trage$", 10s);
}

// The centre of a place given in twips.
int CentreX(window::Place p)
{
    return p.left + p.width / 2;
}
int CentreY(window::Place p)
{
    return p.top + p.height / 2;
}

class DialogUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        video.emplace("x11");
        // A dialog of an earlier test may still be on its way out.
        for (int i = 0; i < 50 && !Shell("xdotool search --name '^Param.*trage$' 2>/dev/null").empty(); ++i)
            std::this_thread::sleep_for(100ms);
        record.ScreenWidth = 1024;
        record.ScreenHeight = 768;
        param.Form_Load();
    }
    void TearDown() override { video.reset(); }

    // Runs `script` beside the modal loop; closes the window if the script left it open, so
    // a failed step ends the test instead of hanging it. Whether "Go" ended the loop.
    bool RunModal(const std::function<void(const std::string& id)>& script)
    {
        std::atomic<bool> over = false;
        std::thread driver([&] {
            const std::string id = FindDialog();
            windowId = id;
            if (!id.empty()) {
                geometry = Shell("xwininfo -id " + id + " | grep -E 'Width|Height' | tr -d ' '");
                Shell("xdotool windowactivate --sync " + id);
                std::this_thread::sleep_for(200ms);
                script(id);
            }
            for (int i = 0; i < 50 && !over; ++i)
                std::this_thread::sleep_for(100ms);
            const std::string open = id.empty() ? FindDialog() : id;
            if (!over && !open.empty())
                Shell("xdotool windowactivate --sync " + open + " key alt+F4");
        });
        const bool byGo = stations::ShowModal(param);
        over = true;
        driver.join();
        return byGo;
    }

    std::optional<gfx::gltest::SdlVideo> video;
    SettingsRecord record;
    frmParam param {record, os::NumberText(".", ",")};
    std::string windowId;
    std::string geometry;
};

TEST_F(DialogUnderX, TypingAWidthAndClickingGoEndTheModalWait)
{
    const bool byGo = RunModal([](const std::string& id) {
        const window::Place width = stations::TwipsPlace(1800, 360, 615, 375);
        kX.ClickAt(id, CentreX(width), CentreY(width));
        // Held, not tapped: the widgets read key states once per frame.
        Shell("xdotool keydown ctrl keydown a");
        std::this_thread::sleep_for(150ms);
        Shell("xdotool keyup a keyup ctrl");
        Shell("xdotool type --delay 80 800");
        std::this_thread::sleep_for(200ms);
        const window::Place go = stations::TwipsPlace(7920, 5640, 1575, 495);
        kX.ClickAt(id, CentreX(go), CentreY(go));
    });
    ASSERT_FALSE(windowId.empty()) << "no window titled Paramétrage";
    EXPECT_EQ(geometry, "Width:663\nHeight:435");
    EXPECT_TRUE(byGo);
    EXPECT_TRUE(param.Hidden);
    EXPECT_TRUE(param.Loaded) << "Go keeps the dialog loaded";
    EXPECT_EQ(+record.ScreenWidth, 800);
    EXPECT_EQ(param.txtResH, "800");
    EXPECT_EQ(+record.ScreenHeight, 768);
}

TEST_F(DialogUnderX, ClosingTheWindowEndsTheModalWaitAndUnloads)
{
    const bool byGo =
        RunModal([](const std::string& id) { Shell("xdotool windowactivate --sync " + id + " key alt+F4"); });
    ASSERT_FALSE(windowId.empty()) << "no window titled Paramétrage";
    EXPECT_FALSE(byGo);
    EXPECT_FALSE(param.Hidden);
    EXPECT_FALSE(param.Loaded);
}

}  // namespace
