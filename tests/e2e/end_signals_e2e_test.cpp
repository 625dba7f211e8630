// The real program ended from outside: SIGINT, SIGTERM or SIGHUP in the set-up dialog end it
// without a ride and without a record; in the ride they end it as Return does, the raised
// speed saved. Closing the dialog from the window manager still starts the ride. Each run
// has its own copy of the application directory.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/host/child_process.h"
#include "kit/host/program_copy.h"
#include "kit/host/temp_dir.h"
#include "kit/x/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Picture;

constexpr auto kEndsWithin = 1s;

const char* Name(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// The program and the city in a directory of their own, started from another directory.
class Program {
public:
    Program()
    {
        CopyProgramAndCity(m_appDir.Path());
        m_child = std::make_unique<Child>(std::vector<std::string> {(m_appDir / "kestrane").string()},
                                          Child::Environment {}, m_elsewhere.Path());
    }

    Child& Process() { return *m_child; }
    fs::path City() const { return m_appDir / "3d-city"; }

    // Sends the signal; the exit status once it has ended, -1 when it did not end in time.
    int EndWith(int signal, std::chrono::milliseconds& took)
    {
        const auto sent = std::chrono::steady_clock::now();
        if (!m_child->Signal(signal))
            return -1;
        const int status = m_child->WaitForExit(5s);
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        return status;
    }

private:
    TempDir m_appDir;
    TempDir m_elsewhere;
    std::unique_ptr<Child> m_child;
};

// "Go" stands at 7920, 5640 twips, 1575 × 495: its centre in pixels.
void ClickGo(const XDriver& x, const std::string& dialog)
{
    x.Run("xdotool mousemove --window " + dialog + " 580 392 click 1");
}

class ProgramEndedFromOutside : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display";
        ASSERT_FALSE(Shell("command -v xdotool").empty());
    }
    const XDriver x;
};

}  // namespace

TEST_F(ProgramEndedFromOutside, ASignalInTheDialogEndsTheProgramWithoutARideOrARecord)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(Name(signal));
        Program program;
        ASSERT_TRUE(program.Process().Started());
        const std::string dialog = x.FindWindow("Param", 20s);
        ASSERT_FALSE(dialog.empty()) << "the set-up dialog did not appear";

        std::chrono::milliseconds took {};
        EXPECT_EQ(program.EndWith(signal, took), 0);
        EXPECT_LT(took, kEndsWithin);
        EXPECT_FALSE(fs::exists(program.City() / "config.dat")) << "a ride ran, or the record was written";
    }
}

TEST_F(ProgramEndedFromOutside, ClosingTheDialogFromTheWindowManagerStillStartsTheRide)
{
    Program program;
    ASSERT_TRUE(program.Process().Started());
    const std::string dialog = x.FindWindow("Param", 20s);
    ASSERT_FALSE(dialog.empty()) << "the set-up dialog did not appear";
    x.Run("xdotool windowactivate --sync " + dialog + " key alt+F4");

    Picture snapshot;
    ASSERT_TRUE(x.TakeSnapshot(program.City() / "zz.bmp", snapshot, 30s)) << "no ride after closing the dialog";
    x.HoldKey("Return", 300ms);
    EXPECT_EQ(program.Process().WaitForExit(30s), 0);
    EXPECT_TRUE(fs::exists(program.City() / "config.dat"));
}

TEST_F(ProgramEndedFromOutside, ASignalInTheRideEndsItAsReturnDoesAndSavesTheRaisedSpeed)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(Name(signal));
        Program program;
        ASSERT_TRUE(program.Process().Started());
        const std::string dialog = x.FindWindow("Param", 20s);
        ASSERT_FALSE(dialog.empty()) << "the set-up dialog did not appear";
        ClickGo(x, dialog);
        Picture snapshot;
        ASSERT_TRUE(x.TakeSnapshot(program.City() / "zz.bmp", snapshot, 30s)) << "the ride did not start";
        x.HoldKey("Up", 1500ms);

        std::chrono::milliseconds took {};
        EXPECT_EQ(program.EndWith(signal, took), 0) << "the ride ends and the program exits";
        EXPECT_LT(took, kEndsWithin);
        ASSERT_TRUE(fs::exists(program.City() / "config.dat")) << "the record is saved after the ride";
        EXPECT_GT(SavedSpeed(program.City() / "config.dat"), 10.0f) << "Up raised the speed from the shipped 10 m/s";
    }
}
