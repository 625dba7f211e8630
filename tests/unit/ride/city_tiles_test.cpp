// The tile list: names one a line, what is left out, what is refused, the limit, and the
// file found without regard to case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "ride/city_tiles.h"

namespace {

// Feeds list texts to ride::ReadTileList and compares the names kept and the number of problems
// reported, with each row's label printed on a mismatch. ManyNames numbers its names from 1, so
// the last name kept shows where a long list was cut. The final test reads through
// ride::ReadTileListFile instead, in one temporary directory whose contents change step by step,
// so its order matters.
std::string ManyNames(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "T" + std::to_string(i) + ".X\n";
    return text;
}

TEST(TileList, NamesAndWhatIsLeftOut)
{
    // Two dots are refused anywhere in a name, even inside "x..y.x": that row reports three
    // problems and keeps only "d.x". The NUL row passes its length, 6, because a plain literal
    // would end at the NUL.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> names;
        std::size_t problems;
    } rows[] = {
        {"LF lines", "TILE0001.X\nTILE0002.X\n", {"TILE0001.X", "TILE0002.X"}, 0},
        {"CR LF lines, no end", "a.x\r\nb.x\r\nc.x", {"a.x", "b.x", "c.x"}, 0},
        {"blank lines and comments", "\n# the city\n\r\n   \na.x\n  # indented\n", {"a.x"}, 0},
        {"spaces and tabs trimmed, inner ones kept", "  \ta b.x \t\r\n", {"a b.x"}, 0},
        {"a '#' inside a name is part of it", "a#1.x\n", {"a#1.x"}, 0},
        {"slash refused, the rest kept", "a.x\nsub/b.x\nc.x\n", {"a.x", "c.x"}, 1},
        {"backslash refused", "sub\\b.x\n", {}, 1},
        {"dot dot refused", "..\n..x\nx..y.x\nd.x\n", {"d.x"}, 3},
        {"absolute path refused", "/etc/passwd\n", {}, 1},
        {"NUL refused", std::string("a\0b.x\n", 6), {}, 1},
        {"empty text", "", {}, 0},
        {"the same name twice is two tiles", "a.x\na.x\n", {"a.x", "a.x"}, 0},
    };
    for (const auto& r : rows) {
        const ride::TileList list = ride::ReadTileList(r.text);
        EXPECT_EQ(list.names, r.names) << r.name;
        EXPECT_EQ(list.problems.size(), r.problems) << r.name;
    }
}

TEST(TileList, RefusalsNameTheLineAndTheName)
{
    const ride::TileList list = ride::ReadTileList("a.x\n../up.x\n");
    // Stops the test here on a wrong count, since the next checks index problems[0].
    ASSERT_EQ(list.problems.size(), 1u);
    EXPECT_NE(list.problems[0].find("line 2"), std::string::npos) << list.problems[0];
    EXPECT_NE(list.problems[0].find("'../up.x'"), std::string::npos) << list.problems[0];
}

TEST(TileList, AtMost256TilesAndOneLineForTheRest)
{
    // One name over the limit or 144 over, the excess gives a single problem. In the last row the
    // problem is the refused "a/b", which takes no place, so T256.X still fits.
    const struct {
        const char* name;
        std::string text;
        std::size_t names;
        std::size_t problems;
    } rows[] = {
        {"256 exactly", ManyNames(256), 256, 0},
        {"256 and comments after", ManyNames(256) + "# end\n\n", 256, 0},
        {"257", ManyNames(257), 256, 1},
        {"400", ManyNames(400), 256, 1},
        {"refused names do not count", "a/b\n" + ManyNames(256), 256, 1},
    };
    for (const auto& r : rows) {
        const ride::TileList list = ride::ReadTileList(r.text);
        EXPECT_EQ(list.names.size(), r.names) << r.name;
        EXPECT_EQ(list.problems.size(), r.problems) << r.name;
        EXPECT_EQ(list.names.back(), "T256.X") << r.name;
    }
}

TEST(TileList, FileFoundWithoutRegardToCaseAndNoneWhenMissing)
{
    TempDir dir;
    EXPECT_TRUE(ride::ReadTileListFile(dir.Path()).names.empty());
    EXPECT_TRUE(ride::ReadTileListFile(dir.Path() / "no such directory").names.empty());
    std::filesystem::create_directories(dir.Path() / "TILES.TXT");  // a directory, not a list
    EXPECT_TRUE(ride::ReadTileListFile(dir.Path()).names.empty());
    // The directory matches the list's name when case is ignored, so it must go before the real
    // file is written.
    std::filesystem::remove(dir.Path() / "TILES.TXT");
    ASSERT_TRUE(testkit::WriteText(dir.Path() / "tiles.txt", "one.x\ntwo.x\n"));
    EXPECT_EQ(ride::ReadTileListFile(dir.Path()).names, (std::vector<std::string> {"one.x", "two.x"}));
}

}  // namespace
