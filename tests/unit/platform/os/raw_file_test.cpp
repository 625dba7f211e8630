// Raw bytes read and written at the start of a file: padding, tails kept, writes in
// place, and the clean-up of replacements a killed save left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kit/host/temp_dir.h"
#include "platform/os/raw_file.h"

TEST(RawFile, ReadGivesFirstBytesAndZeroPadding)
{
    TempDir dir;
    dir.Write("f", {1, 2, 3});
    EXPECT_EQ(os::ReadRawBytes(dir / "f", 5), (std::vector<std::uint8_t> {1, 2, 3, 0, 0}));
    EXPECT_EQ(os::ReadRawBytes(dir / "f", 2), (std::vector<std::uint8_t> {1, 2}));
    EXPECT_FALSE(os::ReadRawBytes(dir / "missing", 2).has_value());
}

TEST(RawFile, WriteKeepsTheTailAndCreatesMissingFiles)
{
    TempDir dir;
    dir.Write("f", {1, 2, 3, 4, 5});
    const std::uint8_t head[] = {9, 9};
    ASSERT_TRUE(os::WriteRawBytes(dir / "f", head));
    EXPECT_EQ(dir.Read("f"), (std::vector<std::uint8_t> {9, 9, 3, 4, 5}));

    ASSERT_TRUE(os::WriteRawBytes(dir / "new", head));
    EXPECT_EQ(dir.Read("new"), (std::vector<std::uint8_t> {9, 9}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary left";
}

// In place: the same file (its inode) keeps its tail; a shorter one grows to the bytes.
TEST(RawFile, WriteInPlaceOverwritesTheStartOfTheSameFile)
{
    TempDir dir;
    dir.Write("long", {9, 9, 9, 9, 9});
    dir.Write("short", {9});
    struct stat before { };
    ASSERT_EQ(::stat((dir / "long").c_str(), &before), 0);
    const std::vector<std::uint8_t> head {1, 2, 3};
    ASSERT_TRUE(os::WriteRawBytesInPlace(dir / "long", head));
    ASSERT_TRUE(os::WriteRawBytesInPlace(dir / "short", head));
    struct stat after { };
    ASSERT_EQ(::stat((dir / "long").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place, not replaced";
    EXPECT_EQ(dir.Read("long"), (std::vector<std::uint8_t> {1, 2, 3, 9, 9}));
    EXPECT_EQ(dir.Read("short"), head);
    EXPECT_FALSE(os::WriteRawBytesInPlace(dir / "missing", head)) << "never creates a file";
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

namespace {

void MakeOld(const std::filesystem::path& path)
{
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

}  // namespace

// Only what a killed write of config.dat leaves: ".config.dat." and six letters or digits,
// a regular file of this user, old, and not locked by a write under way.
TEST(RawFile, StaleReplacementsAndNothingElseAreRemoved)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        // what a killed save leaves
        {".config.dat.Ab12Cd", true, true},
        {".config.dat.ZZZZZZ", true, true},
        // a save of another instance may be under way: young files stay
        {".config.dat.Yo12ng", false, false},
        // other names stay
        {".config.dat.Ab12C", true, false},
        {".config.dat.Ab12Cde", true, false},
        {".config.dat.Ab-2Cd", true, false},
        {"config.dat.Ab12Cd", true, false},
        {".default.dat.Ab12Cd", true, false},
        {".config.dat", true, false},
        {"config.dat", true, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.Write(c.name, {1});
        if (c.old)
            MakeOld(dir / c.name);
    }
    os::RemoveStaleReplacements(dir / "config.dat");
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
}

TEST(RawFile, StaleReplacementLockedByAWriteUnderWayStays)
{
    TempDir dir;
    dir.Write(".config.dat.Lock01", {1});
    dir.Write(".config.dat.Free01", {1});
    MakeOld(dir / ".config.dat.Lock01");
    MakeOld(dir / ".config.dat.Free01");
    // Another open file description: as another process holds it.
    const int held = ::open((dir / ".config.dat.Lock01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    os::RemoveStaleReplacements(dir / "config.dat");
    ::close(held);
    EXPECT_TRUE(std::filesystem::exists(dir / ".config.dat.Lock01"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".config.dat.Free01"));
}

TEST(RawFile, StaleReplacementNamesThatAreNoFilesOfOursStay)
{
    namespace fs = std::filesystem;
    TempDir dir;
    dir.Write("target", {7});
    fs::create_directory(dir / ".config.dat.Dir001");
    fs::create_symlink(dir / "target", dir / ".config.dat.Link01");
    dir.Write(".config.dat.Other1", {1});
    for (const char* name : {".config.dat.Dir001", ".config.dat.Other1"})
        MakeOld(dir / name);
    const bool otherOwner = ::geteuid() == 0 && ::chown((dir / ".config.dat.Other1").c_str(), 65534, 65534) == 0;
    os::RemoveStaleReplacements(dir / "config.dat");
    EXPECT_TRUE(fs::is_directory(dir / ".config.dat.Dir001"));
    EXPECT_TRUE(fs::is_symlink(dir / ".config.dat.Link01"));
    EXPECT_EQ(dir.Read("target"), (std::vector<std::uint8_t> {7}));
    if (otherOwner) {
        EXPECT_TRUE(fs::exists(dir / ".config.dat.Other1")) << "another user's file";
    }
}
