// The window layer's windows give back what they made: once the main window or a form is
// gone, its window no longer exists and its start of SDL's video is stopped, so the library
// stays up only while something else still holds it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/window/events.h"
#include "platform/window/main_window.h"
#include "platform/window/widgets.h"

namespace {

struct WindowKind {
    const char* name;
    std::function<std::unique_ptr<window::EventTarget>()> make;
};

void PrintTo(const WindowKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class WindowLife : public ::testing::TestWithParam<WindowKind> {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    void TearDown() override
    {
        while (SDL_WasInit(SDL_INIT_VIDEO) != 0)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

TEST_P(WindowLife, WhenGoneItsWindowIsDestroyedAndItsStartOfVideoStopped)
{
    // The test's own start keeps the library up, so that the window can be looked for after.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::unique_ptr<window::EventTarget> made = GetParam().make();
    const unsigned int id = made->WindowId();
    ASSERT_NE(id, 0u) << "the window system gave no window";
    ASSERT_NE(SDL_GetWindowFromID(id), nullptr);

    made.reset();
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr) << "the window outlived its owner";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the window's own start of video was not stopped";
}

const WindowKind kKinds[] = {
    {"MainWindow",
     [] {
         return std::make_unique<window::MainWindow>("window life test", 64, 48, picture::Rgb {1, 2, 3},
                                                     picture::Picture {});
     }},
    {"Form", [] { return std::make_unique<window::Form>("window life test", 64, 48, std::nullopt); }},
};

INSTANTIATE_TEST_SUITE_P(Windows, WindowLife, ::testing::ValuesIn(kKinds),
                         [](const auto& kind) { return std::string(kind.param.name); });

}  // namespace
