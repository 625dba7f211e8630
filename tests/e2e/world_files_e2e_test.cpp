// World files that do not load, on the real program under X: with a city mesh or a texture
// broken in its own copy of the city, the ride starts all the same (frames are shown and a
// snapshot taken), ends on Return, and standard error holds one line that names the file
// and why it did not load; the shipped city leaves standard error empty.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/files.h"
#include "kit/host/program_copy.h"
#include "kit/host/temp_dir.h"
#include "kit/x/x_display.h"
#include "kit/x/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Picture;

// The program from its own copy, riding at once in a small window, with standard error
// kept in `err`.
std::unique_ptr<Child> StartRide(const fs::path& appDir, const VirtualDisplay& display, const fs::path& err)
{
    const std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" --no-dialog --windowed --size 640x480 2>\"$1\"",
                                           (appDir / "kestrane").string(), err.string()};
    return std::make_unique<Child>(argv, Child::Environment {{"DISPLAY", display.Name()}, {"LP_NUM_THREADS", "2"}},
                                   appDir);
}

}  // namespace

TEST(WorldFiles, AFileThatDoesNotLoadIsToldInOneLineAndTheRideStillStarts)
{
    ASSERT_FALSE(Shell("command -v Xvfb && command -v openbox && command -v xdotool").empty());
    const VirtualDisplay display;
    ASSERT_TRUE(display.Ready()) << "no X server with a window manager";
    const XDriver x(display.Name());
    const struct {
        const char* name;
        const char* file;     // in 3d-city; none: the shipped city as it is
        const char* content;  // none: the file removed
        std::string err;
    } cases[] = {
        {"the shipped city", nullptr, nullptr, ""},
        {"a rock that is no .X file", "_ROCK_H.x", "not a mesh\n",
         "kestrane: _ROCK_H.x: not an .X file (bad header)\n"},
        {"a rock cut short", "_ROCK_H.x", "xof 0303txt 0032\nMesh City {\n 3;\n 0.0;0.0;0.0;,\n",
         "kestrane: _ROCK_H.x: truncated (the data ends inside an object)\n"},
        {"a texture of the map list missing", "brick0.bmp", nullptr,
         "kestrane: brick0.bmp: cannot be read: no such file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir appDir, scratch;
        CopyProgramAndCity(appDir.Path());
        if (c.file && !c.content) {
            ASSERT_TRUE(fs::remove(appDir / "3d-city" / c.file));
        } else if (c.file) {
            ASSERT_TRUE(testkit::WriteText(appDir / "3d-city" / c.file, c.content));
        }
        const fs::path err = scratch / "err";
        const std::unique_ptr<Child> program = StartRide(appDir.Path(), display, err);
        ASSERT_TRUE(program->Started());
        Picture frame;
        EXPECT_TRUE(x.TakeSnapshot(appDir / "3d-city/zz.bmp", frame, 30s)) << "the ride did not start";
        EXPECT_EQ(frame.width, 640);
        x.HoldKey("Return", 300ms);
        EXPECT_EQ(program->WaitForExit(30s), 0) << "the ride ends on Return";
        EXPECT_EQ(testkit::ReadText(err), c.err);
    }
}
