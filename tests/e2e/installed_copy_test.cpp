// An installed copy, as `cmake --install` lays it out under a prefix that is then made
// read-only: the program finds its city in share/kestrane/3d-city/, rides, keeps its
// record and snapshot in the user's configuration directory, and the next run starts from
// that record. And a record that asks for anisotropic filtering rides on the software
// renderer of the virtual display, with one line on standard error saying it is capped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stb_image.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/files.h"
#include "kit/host/program_copy.h"
#include "kit/host/temp_dir.h"
#include "kit/x/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Picture;
using testkit::ReadBytes;

constexpr int kGoX = 580;  // "Go" in the dialog, in pixels from its top left
constexpr int kGoY = 392;

// Waits for the set-up dialog and presses its Go.
::testing::AssertionResult PressGo(const XDriver& x)
{
    const std::string dialog = x.FindWindow("Param", 20s);
    if (dialog.empty())
        return ::testing::AssertionFailure() << "the set-up dialog did not appear";
    x.Run("xdotool mousemove --window " + dialog + " " + std::to_string(kGoX) + " " + std::to_string(kGoY) +
          " click 1");
    return ::testing::AssertionSuccess();
}

// Quoted for sh.
std::string Quoted(const fs::path& path)
{
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The width and height of a PNG file from its header; 0, 0 for anything else.
std::pair<std::uint32_t, std::uint32_t> PngSize(const fs::path& path)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 24 || !std::equal(std::begin(signature), std::end(signature), bytes.begin()) ||
        std::memcmp(&bytes[12], "IHDR", 4) != 0)
        return {0, 0};
    auto word = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
               bytes[at + 3];
    };
    return {word(16), word(20)};
}

// How the test makes the prefix read-only for the program: as root, permissions stop
// nothing, so the program runs in a mount namespace of its own where the prefix is a
// read-only bind mount of itself; as another user, the write bits are taken away.
enum class ReadOnlyWay {
    MountNamespace,
    Permissions,
    None
};

// The way that works here, tried on `prefix`: a file cannot be made in it afterwards.
ReadOnlyWay ChooseReadOnlyWay(const fs::path& prefix)
{
    if (::geteuid() != 0)
        return ReadOnlyWay::Permissions;
    const std::string probe = Shell("unshare -m sh -c 'mount --bind -o ro \"$1\" \"$1\" && "
                                    "{ touch \"$1/probe\" 2>/dev/null || echo read-only; }' sh " +
                                    Quoted(prefix) + " 2>/dev/null");
    return probe == "read-only" && !fs::exists(prefix / "probe") ? ReadOnlyWay::MountNamespace : ReadOnlyWay::None;
}

void SetWriteBits(const fs::path& root, bool on)
{
    const fs::perms bits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const auto how = on ? fs::perm_options::add : fs::perm_options::remove;
    fs::permissions(root, bits, how);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_symlink())
            fs::permissions(entry.path(), bits, how);
}

class InstalledCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display";
        ASSERT_FALSE(Shell("command -v xdotool").empty());
        const std::string installed = Shell("cmake --install " + Quoted(KESTRANE_BINARY_DIR) + " --prefix " +
                                            Quoted(prefix.Path()) + " >/dev/null 2>&1 && echo installed");
        ASSERT_EQ(installed, "installed");
    }
    void TearDown() override
    {
        if (way == ReadOnlyWay::Permissions)
            SetWriteBits(prefix.Path(), true);
    }

    // The installed program from a different current directory, with the test's own
    // configuration directory and home.
    Child Start()
    {
        const fs::path program = prefix / "bin/kestrane";
        std::vector<std::string> argv = {program.string()};
        if (way == ReadOnlyWay::MountNamespace)
            argv = {"unshare",
                    "-m",
                    "sh",
                    "-c",
                    "mount --bind -o ro \"$1\" \"$1\" && exec \"$1/bin/kestrane\"",
                    "sh",
                    prefix.Path().string()};
        return Child(argv, {{"XDG_CONFIG_HOME", configHome.Path().string()}, {"HOME", home.Path().string()}},
                     elsewhere.Path());
    }

    // Goes from the dialog to the ride, holds `up` (if any) and ends the ride with Return.
    void Ride(const XDriver& x, std::chrono::milliseconds up)
    {
        Child program = Start();
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(PressGo(x));
        // The first snapshot says the ride is on; the one that counts is taken on the way.
        Picture snapshot;
        ASSERT_TRUE(x.TakeSnapshot(user() / "zz.bmp", snapshot, 30s)) << "no snapshot in the user's directory";
        if (up.count() > 0)
            x.HoldKey("Up", up);
        ASSERT_TRUE(x.TakeSnapshot(user() / "zz.bmp", snapshot, 10s));
        EXPECT_GT(DistinctColours(snapshot), 1000u) << "the snapshot shows the city";
        x.HoldKey("Return", 300ms);
        EXPECT_EQ(program.WaitForExit(30s), 0) << "the ride ends on Return and the program exits";
    }

    fs::path user() const { return configHome / "kestrane"; }
    fs::path city() const { return prefix / "share/kestrane/3d-city"; }

    TempDir prefix, configHome, home, elsewhere;
    ReadOnlyWay way = ReadOnlyWay::None;
};

}  // namespace

TEST_F(InstalledCopy, LaysOutTheProgramTheCityTheDesktopEntryAndTheIcon)
{
    EXPECT_TRUE(fs::exists(prefix / "bin/kestrane"));
    EXPECT_NE(fs::status(prefix / "bin/kestrane").permissions() & fs::perms::others_exec, fs::perms::none);
    // The importer beside it, runnable from there.
    EXPECT_NE(Shell(Quoted(prefix / "bin/kestrane-import") + " --help").find("Usage: kestrane-import"),
              std::string::npos);
    // The shipped city, byte for byte, and nothing a ride wrote into the build's copy.
    const fs::path built = fs::path(KESTRANE_BINARY_DIR) / "3d-city";
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(city())) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(ReadBytes(entry.path()), ReadBytes(built / entry.path().filename()));
        ++files;
    }
    EXPECT_GE(files, 20u);
    for (const char* name : {"default.dat", "MAPLST.TXT", "SKY1.x", "_ROCK_H.x"})
        EXPECT_TRUE(fs::exists(city() / name)) << name;
    for (const char* name : {"config.dat", "zz.bmp"})
        EXPECT_FALSE(fs::exists(city() / name)) << name;

    const fs::path entry = prefix / "share/applications/kestrane.desktop";
    const std::vector<std::uint8_t> bytes = ReadBytes(entry);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Exec=\"" + (prefix / "bin/kestrane").string() + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=kestrane\n"), std::string::npos) << text;
    ASSERT_FALSE(Shell("command -v desktop-file-validate").empty()) << "scripts/setup installs desktop-file-utils";
    EXPECT_EQ(Shell("desktop-file-validate " + Quoted(entry) + " 2>&1 && echo valid"), "valid");

    // The icon is the moped on a transparent ground, its pixels repeated at the larger sizes:
    // at 128 and 256 each one is 3 × 3 and 6 × 6 of them, never blended.
    std::map<std::uint32_t, std::size_t> opaque;
    for (std::uint32_t size : {48u, 128u, 256u}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        SCOPED_TRACE(name);
        const fs::path icon = prefix / "share/icons/hicolor" / name / "apps/kestrane.png";
        ASSERT_EQ(PngSize(icon), std::make_pair(size, size));
        int w = 0, h = 0, channels = 0;
        std::unique_ptr<stbi_uc, void (*)(void*)> rgba(stbi_load(icon.c_str(), &w, &h, &channels, 4), stbi_image_free);
        ASSERT_NE(rgba, nullptr);
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i) {
            const stbi_uc* p = rgba.get() + i * 4;
            if (p[3] == 0)
                continue;
            ++opaque[size];
            colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
        EXPECT_EQ(rgba.get()[3], 0) << "a transparent corner";
        EXPECT_TRUE(colours.count(0xC8281E)) << "the red body";
        EXPECT_TRUE(colours.count(0x1E1E1E)) << "the tyres";
        EXPECT_FALSE(colours.count(0x7F7F7F)) << "none of the window's grey";
    }
    EXPECT_GT(opaque[48], 300u) << "the moped fills much of its 38 × 36 picture";
    EXPECT_EQ(opaque[128], opaque[48] * 9);
    EXPECT_EQ(opaque[256], opaque[48] * 36);
}

TEST_F(InstalledCopy, InAReadOnlyPrefixKeepsItsRecordInTheUsersDirectory)
{
    way = ChooseReadOnlyWay(prefix.Path());
    if (way == ReadOnlyWay::None)
        GTEST_SKIP() << "as root without a mount namespace, the prefix cannot be made read-only";
    if (way == ReadOnlyWay::Permissions)
        SetWriteBits(prefix.Path(), false);
    // What a save killed before its rename left in the user's directory.
    fs::create_directories(user());
    fs::permissions(user(), fs::perms::owner_all);
    std::ofstream(user() / ".config.dat.Kil1ed") << "half a record";
    fs::last_write_time(user() / ".config.dat.Kil1ed", fs::file_time_type::clock::now() - std::chrono::hours(1));
    const std::vector<std::uint8_t> shipped = ReadBytes(city() / "default.dat");
    const XDriver x;

    // The first run starts from the shipped default.dat and raises the speed.
    Ride(x, 1500ms);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(fs::exists(user() / ".config.dat.Kil1ed")) << "the killed save's file is removed at start-up";
    ASSERT_TRUE(fs::exists(user() / "config.dat")) << "the record is saved in the user's directory";
    const float raised = SavedSpeed(user() / "config.dat");
    EXPECT_GT(raised, 10.0f) << "Up raised the speed from the shipped 10 m/s";
    EXPECT_FALSE(fs::exists(city() / "config.dat"));
    EXPECT_FALSE(fs::exists(city() / "zz.bmp"));
    EXPECT_EQ(ReadBytes(city() / "default.dat"), shipped);

    // The second run starts from that record: untouched, it saves the same speed again.
    Ride(x, 0ms);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(SavedSpeed(user() / "config.dat"), raised) << "the second run started from the saved record";
    EXPECT_FALSE(fs::exists(city() / "config.dat"));
}

TEST(SoftwareRenderer, ARecordWithAnisotropicFilteringRidesAndEndsOnReturn)
{
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display";
    const XDriver x;
    TempDir appDir, elsewhere;
    CopyProgramAndCity(appDir.Path());
    std::vector<std::uint8_t> record = ReadBytes(appDir / "3d-city/default.dat");
    ASSERT_GE(record.size(), 46u);
    record[16] = 1;  // Anisotropic, a 16-bit switch
    record[17] = 0;
    appDir.Write("3d-city/config.dat", record);

    const fs::path said = elsewhere / "stderr";
    Child program({"sh", "-c", "exec \"$0\" 2>\"$1\"", (appDir / "kestrane").string(), said.string()}, {},
                  elsewhere.Path());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(PressGo(x));
    Picture snapshot;
    ASSERT_TRUE(x.TakeSnapshot(appDir / "3d-city/zz.bmp", snapshot, 30s)) << "no frame: the ride froze";
    x.HoldKey("Up", 1000ms);
    ASSERT_TRUE(x.TakeSnapshot(appDir / "3d-city/zz.bmp", snapshot, 10s)) << "the ride froze";
    EXPECT_GT(DistinctColours(snapshot), 1000u) << "the frame shows the city";
    x.HoldKey("Return", 300ms);
    EXPECT_EQ(program.WaitForExit(30s), 0) << "the ride ends on Return";

    const std::vector<std::uint8_t> bytes = ReadBytes(said);
    const std::string text(bytes.begin(), bytes.end());
    const std::string line = "renders in software: anisotropic filtering is limited to 1x";
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "said once: " << text;
    EXPECT_EQ(ReadBytes(appDir / "3d-city/config.dat")[16], 1) << "the record keeps what it asked for";
}
