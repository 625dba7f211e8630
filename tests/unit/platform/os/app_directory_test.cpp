// Where the program finds itself, its data and its per-user directory, and how that
// directory is made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/host/environment.h"
#include "kit/host/temp_dir.h"
#include "platform/os/app_directory.h"

// Checks how the program locates its own directory, its data and its per-user configuration, and
// how private directories get made. The lookups are compared with path tables: data directories
// are built under a temporary root, while the configuration cases only change environment
// variables and create nothing. The last test makes real directories and reads their permission
// bits back.
TEST(ApplicationDirectory, IsTheDirectoryOfThisExecutable)
{
    std::filesystem::path dir = os::ApplicationDirectory();
    // The name is that of the test binary itself, so renaming the build target means changing it
    // here too.
    EXPECT_TRUE(std::filesystem::exists(dir / "kestrane_unit_platform_os_tests"));
}

// The data directory beside the executable wins; an installed copy's is found from bin/.
TEST(DataDirectory, BesideTheExecutableFirstThenTheInstalledShare)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::vector<const char*> directories;  // made under the root, in order
        const char* applicationDirectory;
        const char* found;
    };
    // The last row creates no data directory at all, yet a path is still expected: bin/3d-city is
    // returned although it does not exist, so a caller cannot take the result as proof that the
    // data is there.
    const Case cases[] = {
        {"portable copy", {"app/3d-city", "share/kestrane/3d-city"}, "app", "app/3d-city"},
        {"portable copy, other case", {"app/3D-City"}, "app", "app/3D-City"},
        {"beside wins over the share", {"bin/3d-city", "share/kestrane/3d-city"}, "bin", "bin/3d-city"},
        {"installed copy", {"bin", "share/kestrane/3d-city"}, "bin", "share/kestrane/3d-city"},
        {"neither: the one beside", {"bin", "share/kestrane"}, "bin", "bin/3d-city"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case: a directory left by an earlier row, such as app/3d-city, could
        // otherwise be found in place of the expected one.
        TempDir root;
        for (const char* directory : c.directories)
            fs::create_directories(root / directory);
        EXPECT_EQ(os::FindDataDirectory(root / c.applicationDirectory), root / c.found);
    }
}

TEST(DataDirectory, AFileOfThatNameIsNoDataDirectory)
{
    TempDir root;
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "share/kestrane/3d-city");
    root.Write("bin/3d-city", {1});
    EXPECT_EQ(os::FindDataDirectory(root / "bin"), root / "share/kestrane/3d-city");
}

TEST(UserConfigDirectory, FollowsXdgConfigHomeElseTheHomeDirectory)
{
    struct Case {
        const char* what;
        const char* configHome;  // nullptr: unset
        const char* expected;
    };
    const Case cases[] = {
        {"set", "/tmp/conf", "/tmp/conf/kestrane"},
        {"unset", nullptr, "/home/rider/.config/kestrane"},
        {"empty", "", "/home/rider/.config/kestrane"},
        {"relative: invalid, ignored", "conf", "/home/rider/.config/kestrane"},
    };
    testkit::ScopedVariable home("HOME", "/home/rider");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only this variable differs between cases; HOME stays fixed, so the three fallback rows
        // share one expected path.
        testkit::ScopedVariable configHome("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(os::UserConfigDirectory(), std::filesystem::path(c.expected));
    }
}

TEST(PrivateDirectories, MadeWithMissingParentsEachOwnerOnly)
{
    namespace fs = std::filesystem;
    TempDir root;
    // Mode 0750 differs from the 0700 expected of new directories, so tightening the existing root
    // as well would show in the check below.
    fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const fs::path made = root / "config/kestrane";
    ASSERT_TRUE(os::MakePrivateDirectories(made));
    ASSERT_TRUE(fs::is_directory(made));
    EXPECT_EQ(fs::status(root / "config").permissions(), fs::perms::owner_all) << "a new parent";
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(root.Path()).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec)
        << "an existing parent is left as it was";
    EXPECT_TRUE(os::MakePrivateDirectories(made)) << "already there";

    root.Write("file", {1});
    EXPECT_FALSE(os::MakePrivateDirectories(root / "file/kestrane")) << "a file in the way";
}
