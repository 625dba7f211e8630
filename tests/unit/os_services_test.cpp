/*
 * Checks the operating-system helpers against the real system: file lookup and raw reads and
 * writes work on actual files, while memory, clock and program directory are held to bounds or
 * facts true on any machine that runs the tests. Tests that touch files each make their own
 * TempDir, so they share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/os/app_directory.h"
#include "platform/os/data_files.h"
#include "platform/os/memory_status.h"
#include "platform/os/random.h"
#include "platform/os/raw_file.h"
#include "platform/os/time_of_day.h"
#include "support/temp_dir.h"

TEST(DataFileResolver, MatchesNamesWithoutRegardToCase)
{
    TempDir dir;
    dir.Write("plum0.bmp", {1});
    dir.Write("Road.BMP", {2});
    std::filesystem::create_directory(dir / "Sub");
    dir.Write("Sub/Inner.x", {3});

    struct Case {
        const char* wanted;
        const char* found;  // nullptr: no match
    };
    // Directories are matched without regard to case as well as file names, and a backslash
    // separates them like a slash. The whole name must match, so the prefix "plum0.bm" finds
    // nothing.
    const Case cases[] = {
        {"plum0.bmp", "plum0.bmp"},
        {"PLUM0.BMP", "plum0.bmp"},
        {"road.bmp", "Road.BMP"},
        {"sub/INNER.X", "Sub/Inner.x"},
        {"SUB\\inner.x", "Sub/Inner.x"},
        {"plum0.bm", nullptr},
        {"", nullptr},
        {"missing/inner.x", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        std::optional<std::filesystem::path> found = os::ResolveDataFile(dir.Path(), c.wanted);
        if (!c.found) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        // The result carries the spelling on disk, not the one asked for.
        EXPECT_EQ(*found, dir / c.found);
    }
}

// The three names differ only in case, so this needs a case-sensitive file system.
TEST(DataFileResolver, ExactMatchWinsThenTheSmallestName)
{
    TempDir dir;
    dir.Write("sky.bmp", {1});
    dir.Write("SKY.bmp", {2});
    dir.Write("Sky.bmp", {3});
    EXPECT_EQ(os::ResolveDataFile(dir.Path(), "Sky.bmp"), dir / "Sky.bmp");
    // Capitals sort before small letters in ASCII, so "SKY.bmp" comes before "Sky.bmp" and
    // "sky.bmp".
    EXPECT_EQ(os::ResolveDataFile(dir.Path(), "sKY.BMP"), dir / "SKY.bmp") << "byte-wise smallest";
}

TEST(DataFileResolver, NameWithNulByteMatchesNothing)
{
    TempDir dir;
    dir.Write("a.bmp", {1});
    // The explicit length 7 keeps the NUL and the x in the view. Stopping at the NUL would leave
    // "a.bmp", which exists.
    EXPECT_FALSE(os::ResolveDataFile(dir.Path(), std::string_view("a.bmp\0x", 7)).has_value());
}

TEST(RawFile, ReadGivesFirstBytesAndZeroPadding)
{
    TempDir dir;
    dir.Write("f", {1, 2, 3});
    EXPECT_EQ(os::ReadRawBytes(dir / "f", 5), (std::vector<std::uint8_t> {1, 2, 3, 0, 0}));
    EXPECT_EQ(os::ReadRawBytes(dir / "f", 2), (std::vector<std::uint8_t> {1, 2}));
    // A missing file gives no value, which keeps it apart from a short file padded with zeros.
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
    // Only "f" and "new" may remain in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary left";
}

TEST(MemoryStatus, ReportsAPlausibleAmount)
{
    std::optional<std::int64_t> bytes = os::AvailablePhysicalMemory();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GT(*bytes, 1 << 20);
}

TEST(TimeOfDay, LiesWithinOneDay)
{
    double seconds = os::SecondsSinceMidnight();
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 86400.0);
}

TEST(UniformRandom, SameSeedSameSequenceAndValuesInRange)
{
    // The third seed differs only in its fraction, so a generator that cut seeds to whole numbers
    // would fail.
    os::UniformRandom a(1234.5f), b(1234.5f), c(1234.75f);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        float x = a.Next();
        EXPECT_EQ(x, b.Next());
        // |= evaluates its right side every time, so c advances in step with a and b.
        differs |= x != c.Next();
        EXPECT_GE(x, 0.0f);
        EXPECT_LT(x, 1.0f);
    }
    EXPECT_TRUE(differs);
}

TEST(ApplicationDirectory, IsTheDirectoryOfThisExecutable)
{
    std::filesystem::path dir = os::ApplicationDirectory();
    // Looks for the test program by file name, so renaming the executable means changing this
    // string.
    EXPECT_TRUE(std::filesystem::exists(dir / "kestrane_unit_tests"));
}
