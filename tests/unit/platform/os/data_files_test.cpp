// Data files found by name as the program spells them: any case, either slash, the exact
// spelling first.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kit/host/temp_dir.h"
#include "platform/os/data_files.h"

// Each test fills a fresh temporary directory with small files, asks os::ResolveDataFile for a
// name, and compares the answer with the path as spelled on disk, or expects no value when nothing
// matches.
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
            // A null found must not reach the path comparison below.
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, dir / c.found);
    }
}

TEST(DataFileResolver, ExactMatchWinsThenTheSmallestName)
{
    TempDir dir;
    // The three names differ only in case, so the directory must lie on a case-sensitive file
    // system to hold them all.
    dir.Write("sky.bmp", {1});
    dir.Write("SKY.bmp", {2});
    dir.Write("Sky.bmp", {3});
    EXPECT_EQ(os::ResolveDataFile(dir.Path(), "Sky.bmp"), dir / "Sky.bmp");
    // No exact match here, so all three compete: 'S' (0x53) sorts before 's' (0x73), then 'K'
    // (0x4B) before 'k' (0x6B).
    EXPECT_EQ(os::ResolveDataFile(dir.Path(), "sKY.BMP"), dir / "SKY.bmp") << "byte-wise smallest";
}

TEST(DataFileResolver, NameWithNulByteMatchesNothing)
{
    TempDir dir;
    dir.Write("a.bmp", {1});
    // The explicit length 7 keeps the NUL and the x; without it the view would end at "a.bmp",
    // which exists.
    EXPECT_FALSE(os::ResolveDataFile(dir.Path(), std::string_view("a.bmp\0x", 7)).has_value());
}
