// Building the world: the map list's items and colour keys, the texture table filled from
// it (on worker threads), the sky and rock meshes, the lights, and a ride on missing data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "drawables/texture_table.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"
#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/pictures/bmp_fixture.h"
#include "kit/ride/recorded_ride.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/device/device.h"
#include "ride/mdlKes.h"
#include "ride/world_loading.h"

namespace {

using testkit::WriteBytes;
using testkit::WriteText;

// One fixture class for the suite, whichever file its tests are in.
using Ride = testkit::RigTest<RecordedRide>;

// The rows fix where an item ends: at a comma, an LF, a CR LF or a bare CR. A line end that closes
// the text starts no further item, so the first row gives four items and not five, while an empty
// line between two others does count as one.
TEST(MapList, ItemsFollowListInputRules)
{
    const struct {
        const char* name;
        std::string text;
        // The count at the head of a list comes back as an ordinary item here; it is
        // ReadMapListNames that leaves it out.
        std::vector<std::string> items;
    } rows[] = {
        {"lines and commas", "3\r\na.bmp\nb.bmp,c.bmp\r\n", {"3", "a.bmp", "b.bmp", "c.bmp"}},
        {"leading blanks skipped, trailing dropped", "1\n  \ta.bmp  \n", {"1", "a.bmp"}},
        {"quotes removed, commas kept", "1,\"x,y.bmp\"\n\"q.bmp\" junk,z.bmp", {"1", "x,y.bmp", "q.bmp", "z.bmp"}},
        {"unterminated quote runs to the end", "1\n\"a.bmp\nb.bmp\n", {"1", "a.bmp\nb.bmp\n"}},
        {"empty line is an empty item", "1\n\nb.bmp", {"1", "", "b.bmp"}},
        {"bare CR separates", "1\ra.bmp\r", {"1", "a.bmp"}},
        {"empty text", "", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ride::ReadListItems(r.text), r.items) << r.name;
}

// A map list that is not there or cannot be read names no textures; it never throws.
TEST(MapList, AListThatCannotBeReadNamesNoTextures)
{
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "MAPLST.TXT";
    const struct {
        const char* name;
        const char* text;  // none: no file
        bool directory;
        std::vector<std::string> names;
    } rows[] = {
        {"no file", nullptr, false, {}},
        {"a directory of that name", nullptr, true, {}},
        {"an empty file", "", false, {}},
        {"the count alone", "2\n", false, {}},
        {"a list", "2\nroad0.bmp\nbrick.bmp\n", false, {"road0.bmp", "brick.bmp"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears what the row before left, be it a file or a directory. A path that does not exist
        // is no error for remove_all, so the first row passes through here too.
        std::filesystem::remove_all(file);
        if (r.directory)
            std::filesystem::create_directory(file);
        // The test is on the pointer and not on the length: "" makes an empty file, null makes
        // none, and the two are separate rows.
        if (r.text) {
            ASSERT_TRUE(WriteText(file, r.text));
        }
        std::vector<std::string> names;
        // The assignment sits inside the macro so that a throw fails this row alone and the rows
        // after it still run.
        EXPECT_NO_THROW(names = ride::ReadMapListNames(file));
        EXPECT_EQ(names, r.names);
    }
}

// Whole names and the prefix "_a" are compared with case: "_a" alone is enough, "_" is too short,
// and "_Afence.bmp" gets 0, as a name without a key does.
TEST(MapList, ColourKeyOnlyForTheExactNames)
{
    const struct {
        const char* name;
        D3DCOLOR key;
    } rows[] = {
        {"whiteb0.bmp", 0xFF0000},
        {"plum0.bmp", 0xFF0000},
        {"_afence.bmp", 0xFF0000},
        {"_a", 0xFF0000},
        {"WHITEB0.BMP", 0},
        {"_Afence.bmp", 0},
        {"road0.bmp", 0},
        {"_", 0},
        {"", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ride::MapColorKey(r.name), r.key) << r.name;
}

// Tests of the texture table alone call Fill and never start a ride; the others let RideAlong
// build the world. Both paths work on the global TextureTable, which the two counters read, so a
// count describes the latest fill.
class World : public Ride {
protected:
    void Fill() { ride::FillTextureTable(dir.Path()); }
    // An entry with an empty name is not counted, so an empty item in a list would not show up
    // here.
    static int NameCount()
    {
        int count = 0;
        for (const std::string& name : TextureTable.Names)
            count += name.empty() ? 0 : 1;
        return count;
    }
    // Counts what really loaded. A listed picture that is missing or does not decode adds to
    // NameCount but not to this, which is how the tests tell the two apart.
    static int TextureCount()
    {
        int count = 0;
        for (const auto& texture : TextureTable.Textures)
            count += texture ? 1 : 0;
        return count;
    }
};

TEST_F(World, OnlyTheFirstItemGivesAnEmptyTable)
{
    MakeCity("0\n", {});
    // Planted before the fill: a list without names must also clear the entries that an earlier
    // one used, or the old name would still be counted below.
    TextureTable.Names[3] = "left over";
    Fill();
    EXPECT_EQ(NameCount(), 0);
    EXPECT_EQ(TextureCount(), 0);
}

TEST_F(World, EighthNamePlumGoesToEntrySevenWithTheColourKey)
{
    // Eight names but only two files. The count takes no entry, so the eighth name lands at index
    // 7, and a missing file in between does not move the later names up.
    MakeCity("8\nr0.bmp\nr1.bmp\nr2.bmp\nr3.bmp\nr4.bmp\nr5.bmp\nr6.bmp\nplum0.bmp\n", {"r0.bmp", "plum0.bmp"});
    Fill();
    EXPECT_EQ(TextureTable.Names[7], "plum0.bmp");
    ASSERT_NE(TextureTable.Textures[7], nullptr);
    // A1R5G5B5 has the one alpha bit that a colour-keyed picture needs for its transparent pixels;
    // R5G6B5, expected for the picture without a key, has none.
    EXPECT_EQ(TextureTable.Textures[7]->Format(), D3DFMT_A1R5G5B5);
    ASSERT_NE(TextureTable.Textures[0], nullptr);
    EXPECT_EQ(TextureTable.Textures[0]->Format(), D3DFMT_R5G6B5);
    EXPECT_EQ(TextureTable.Textures[1], nullptr) << "no such file";
    EXPECT_EQ(TextureTable.Names[1], "r1.bmp");
}

TEST_F(World, NamesAreMatchedWithoutRegardToCaseAndLoadedOncePerEntry)
{
    MakeCity("2\nRoad0.BMP\n\"road0.bmp\"\n", {"road0.bmp"});
    // The list itself must be found under another case as well, not only the pictures it names.
    std::filesystem::rename(City() / "MAPLST.TXT", City() / "maplst.txt");
    Fill();
    EXPECT_EQ(TextureTable.Names[0], "Road0.BMP");
    EXPECT_EQ(TextureTable.Names[1], "road0.bmp");
    ASSERT_NE(TextureTable.Textures[0], nullptr);
    ASSERT_NE(TextureTable.Textures[1], nullptr);
    // Two entries that name the same file hold two separate textures; nothing is shared between
    // them.
    EXPECT_NE(TextureTable.Textures[0].get(), TextureTable.Textures[1].get());
}

TEST_F(World, NamesAfterThe1025thAreIgnored)
{
    std::string list = "1100\n";
    for (int i = 0; i < 1100; ++i)
        list += "t" + std::to_string(i) + ".bmp\n";
    // Only these two files exist. The table ends with t1024.bmp at index 1024, so t1025.bmp is
    // never loaded although its file is there, and the texture count comes to 1.
    MakeCity(list, {"t1024.bmp", "t1025.bmp"});
    Fill();
    EXPECT_EQ(NameCount(), kTextureTableSize);
    EXPECT_EQ(TextureTable.Names[1024], "t1024.bmp");
    EXPECT_EQ(TextureCount(), 1);
}

TEST_F(World, BrokenListsGiveWhatTheyHoldAndNeverStopTheRide)
{
    std::string binary;
    // A fixed byte pattern, the same on each run. As 7919 is odd, 256 bytes in a row hold every
    // byte value once, quotes, commas, line ends and zero included; the first byte is 13, a bare
    // CR.
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919 + 13) % 256);
    const struct {
        const char* name;
        std::string list;
        // A negative number means that the exact count is not checked, only that it stays within
        // the table.
        int names;
    } rows[] = {
        {"unterminated quote", "2\nroad0.bmp\n\"a,b\nc", 2},
        {"first item not a number", "many,road0.bmp", 1},
        {"binary", binary, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(City());
        MakeCity(r.list, {"road0.bmp"});
        Fill();
        if (r.names >= 0) {
            EXPECT_EQ(NameCount(), r.names);
        }
        EXPECT_LE(NameCount(), kTextureTableSize);
    }
    // The table still holds the last row's names here, so this says that even the binary list gave
    // a first name.
    EXPECT_NE(TextureTable.Names[0], "");
}

// The textures load on worker threads: each entry must still get its own name's picture,
// failures included, in a list long enough to keep every thread busy.
TEST_F(World, TexturesLoadedOnWorkerThreadsLandInTheirOwnEntries)
{
    constexpr int kNames = 64;
    std::string list = std::to_string(kNames) + "\n";
    // Every ninth name, from 4 on, starts with "_a" and so has a colour key. The spelling must
    // match fileOf below, or the files written would not be the ones listed.
    for (int i = 0; i < kNames; ++i)
        list += (i % 9 == 4 ? "_a" : "t") + std::to_string(i) + ".bmp\n";
    list += "t3.bmp\n";  // listed twice: entry 64 loads it again
    MakeCity(list, {});
    // Entry i's picture is i % 8 + 1 wide and i / 8 + 1 high; every fifth file is missing
    // and every seventh does not decode.
    auto fileOf = [](int i) { return (i % 9 == 4 ? "_a" : "t") + std::to_string(i) + ".bmp"; };
    for (int i = 0; i < kNames; ++i) {
        // This test comes first, so 0 and 35, which both divisors fit, are missing files and not
        // damaged ones. The table shows a null texture either way.
        if (i % 5 == 0)
            continue;
        if (i % 7 == 0) {
            WriteText(City() / fileOf(i), "BM not a picture");
            continue;
        }
        // No two entries share a size, so a picture that lands in the wrong entry is noticed.
        // Entry 13 is 13 % 8 + 1 = 6 wide and 13 / 8 + 1 = 2 high, and its name, _a13.bmp, also
        // asks for the format with alpha.
        const std::uint32_t w = std::uint32_t(i % 8 + 1), h = std::uint32_t(i / 8 + 1);
        const auto bmp = bmp_fixture::TrueColour(w, h, 24, std::vector<std::uint32_t>(w * h, 0x102030));
        WriteBytes(City() / fileOf(i), bmp);
    }

    {
        // The block sets how long the load lives. Inside it only the names are looked at, since
        // the threads may still be storing textures; those are read after the closing brace.
        ride::TextureTableLoad load(dir.Path());
        // The names are there at once: the meshes look them up while the textures load.
        EXPECT_EQ(NameCount(), kNames + 1);
        EXPECT_EQ(TextureTable.Names[kNames], "t3.bmp");
    }  // the end of the load waits for its threads

    for (int i = 0; i < kNames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TextureTable.Names[std::size_t(i)], fileOf(i));
        const auto& texture = TextureTable.Textures[std::size_t(i)];
        if (i % 5 == 0 || i % 7 == 0) {
            EXPECT_EQ(texture, nullptr);
            continue;
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->Width(0), std::uint32_t(i % 8 + 1));
        EXPECT_EQ(texture->Height(0), std::uint32_t(i / 8 + 1));
        EXPECT_EQ(texture->Format(), i % 9 == 4 ? D3DFMT_A1R5G5B5 : D3DFMT_R5G6B5);
    }
    ASSERT_NE(TextureTable.Textures[kNames], nullptr);
    // Picture 3 is 3 % 8 + 1 = 4 wide, so the repeated name at the end got the right file, in a
    // texture of its own.
    EXPECT_EQ(TextureTable.Textures[kNames]->Width(0), 4u);
    EXPECT_NE(TextureTable.Textures[kNames].get(), TextureTable.Textures[3].get());
}

TEST_F(World, TextureThatFailsToDecodeKeepsItsName)
{
    MakeCity("1\nbad.bmp\n", {});
    WriteText(City() / "bad.bmp", "BM not a picture");
    Fill();
    // In the table a picture that does not decode looks just like one that is missing: a name
    // beside a null texture.
    EXPECT_EQ(TextureTable.Names[0], "bad.bmp");
    EXPECT_EQ(TextureTable.Textures[0], nullptr);
}

TEST_F(World, MissingDataStillGivesARide)
{
    const struct {
        const char* name;
        const char* removed;  // from a full city; none: no 3d-city at all
        // Whether each object ends up with a mesh. The sky and the rock load independently, so
        // losing one file must not cost the other.
        bool skyLoaded, rockLoaded;
    } rows[] = {
        {"no 3d-city", nullptr, false, false},     {"empty 3d-city", "*", false, false},
        {"no map list", "MAPLST.TXT", true, true}, {"no sky", "SKY1.x", false, true},
        {"no rock", "_ROCK_H.x", true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(City());
        ASSERT_TRUE(FreshRide());
        // Null skips MakeCity, and the city directory removed above stays away; "*" builds the
        // city and then swaps it for an empty directory.
        if (r.removed) {
            MakeCity("1\nroad0.bmp\n", {"road0.bmp"});
            if (std::string(r.removed) == "*") {
                std::filesystem::remove_all(City());
                std::filesystem::create_directories(City());
            } else {
                std::filesystem::remove(City() / r.removed);
            }
        }
        frameCap = 3;
        Script({});
        RideAlong();
        EXPECT_EQ(frames.size(), 3u);
        // The objects themselves must exist even when their files do not load. Only HasMesh tells
        // the difference, so code that reaches for an object need not expect null in these cases.
        ASSERT_NE(mdlKes::SceneObjects.at(0), nullptr);
        ASSERT_NE(mdlKes::GridObjects[0][0], nullptr);
        EXPECT_EQ(mdlKes::SceneObjects[0]->Mesh()->HasMesh(), r.skyLoaded);
        EXPECT_EQ(mdlKes::GridObjects[0][0]->Mesh()->HasMesh(), r.rockLoaded);
    }
}

// The lines of `text` that start "kestrane: ".
std::vector<std::string> ProgramLines(const std::string& text)
{
    std::vector<std::string> lines;
    // There is no step in the loop head: the body moves to just past the line end it found.
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a line end makes find return npos; min turns that into the text's
        // size, and the next start then lies past the end and stops the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        // 10 is the length of "kestrane: ". Near the end of the text compare takes only what is
        // left, so a shorter line is simply unequal.
        if (text.compare(at, 10, "kestrane: ") == 0)
            lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A world file that does not load leaves the ride going and one line on standard error
// that names the file and the loader's reason; a world that loads says nothing.
TEST_F(World, FilesThatFailSayWhichAndWhyOnStandardError)
{
    const std::string quad = testkit::ReadText(std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x/quad.x");
    const struct {
        const char* name;
        const char* file;     // written with `content`; none: nothing changed
        const char* content;  // none: the file removed
        // The complete list in order: a line too many fails the row just as a missing one does.
        std::vector<std::string> lines;
        bool skyLoaded, rockLoaded;
    } rows[] = {
        {"a city that loads", nullptr, nullptr, {}, true, true},
        {"no rock", "_ROCK_H.x", nullptr, {"kestrane: _ROCK_H.x: cannot be read: no such file"}, true, false},
        {"an empty rock", "_ROCK_H.x", "", {"kestrane: _ROCK_H.x: empty file"}, true, false},
        {"a truncated rock",
         "_ROCK_H.x",
         "cut",
         {"kestrane: _ROCK_H.x: truncated (the data ends inside an object)"},
         true,
         false},
        {"a rock that is no .X file",
         "_ROCK_H.x",
         "P6 1 1 255 ...",
         {"kestrane: _ROCK_H.x: not an .X file (bad header)"},
         true,
         false},
        {"a rock of corrupt MSZIP",
         "_ROCK_H.x",
         "xof 0303tzip0032\x7F\x7F\x7F\x7F"
         "CK not deflate",
         {"kestrane: _ROCK_H.x: corrupt MSZIP data"},
         true,
         false},
        {"a sky that is no .X file",
         "SKY1.x",
         "<html>",
         {"kestrane: SKY1.x: not an .X file (bad header)"},
         false,
         true},
        {"a missing texture", "brick.bmp", nullptr, {"kestrane: brick.bmp: cannot be read: no such file"}, true, true},
        {"a texture that is no image",
         "brick.bmp",
         "BM not a picture",
         {"kestrane: brick.bmp: a BMP that cannot be decoded (cut short, damaged or too large)"},
         true,
         true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(City());
        ASSERT_TRUE(FreshRide());
        // An empty item names no file: it is not told.
        MakeCity("3\nroad0.bmp\n\nbrick.bmp\n", {"road0.bmp", "brick.bmp"});
        // With a file but no content the file is removed, with both it is overwritten, and with
        // neither the city stays whole, as the first row needs.
        if (r.file && !r.content) {
            std::filesystem::remove(City() / r.file);
        } else if (r.file) {
            const std::string content = r.content;
            // "cut" is a marker and not the text to write: it stands for the first half of quad.x,
            // which starts as a good file and breaks off.
            ASSERT_TRUE(WriteText(City() / r.file, content == "cut" ? quad.substr(0, quad.size() / 2) : content));
        }
        frameCap = 3;
        Script({});
        ::testing::internal::CaptureStderr();
        RideAlong();
        // This also ends the capture. It has to happen before the next row, because gtest allows
        // only one capture of standard error at a time.
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(frames.size(), 3u) << "the ride goes on";
        // Only lines with the program's own prefix are compared, so other output on standard error
        // does not fail the row; the message shows the full text.
        EXPECT_EQ(ProgramLines(said), r.lines) << said;
        ASSERT_NE(mdlKes::SceneObjects.at(0), nullptr);
        ASSERT_NE(mdlKes::GridObjects[0][0], nullptr);
        EXPECT_EQ(mdlKes::SceneObjects[0]->Mesh()->HasMesh(), r.skyLoaded);
        EXPECT_EQ(mdlKes::GridObjects[0][0]->Mesh()->HasMesh(), r.rockLoaded);
    }
}

TEST_F(World, TilesLoadInTheListsOrderPlacedAsTheRockAndThoseThatFailAreLeftOut)
{
    MakeCity("1\nroad0.bmp\n", {"road0.bmp"});
    const std::filesystem::path quad = std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x/quad.x";
    std::filesystem::copy_file(quad, City() / "TILE0001.X");
    std::filesystem::copy_file(quad, City() / "tile0003.x");  // named in another case in the list
    // The header is good and the mesh opens, but the data stop after the vertex count, so the
    // loader fails inside an object and not at the start.
    ASSERT_TRUE(WriteText(City() / "TILE0004.X", "xof 0303txt 0032\nMesh broken {\n 4;\n"));
    std::filesystem::copy_file(quad, City() / "TILE0005.X");
    // TILE0005.X is listed twice: with "../", which is refused, and plainly with blanks around it,
    // which loads. That shows the path is what was turned down, and that blanks are trimmed.
    ASSERT_TRUE(WriteText(City() / "tiles.txt",
                          "# four tiles and a refused one\r\nTILE0001.X\r\nTILE0002.X\r\n../TILE0005.X\r\n"
                          "TILE0003.X\r\nTILE0004.X\r\n TILE0005.X \r\n"));
    frameCap = 2;
    Script({});
    testing::internal::CaptureStderr();
    RideAlong();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(frames.size(), 2u);
    std::vector<std::string> loaded;
    // A tile that failed has no element here at all, not a null one, so the loop may demand a mesh
    // of each.
    for (const auto& tile : mdlKes::TileObjects) {
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(tile->Mesh() && tile->Mesh()->HasMesh()) << tile->Name();
        loaded.push_back(tile->Name());
        EXPECT_TRUE(testkit::VecFloatEq(tile->PosProp(), mdlKes::GridObjects[0][0]->PosProp())) << tile->Name();
        EXPECT_TRUE(testkit::VecFloatEq(tile->Mesh()->Position(), mdlKes::GridObjects[0][0]->Mesh()->Position()));
    }
    EXPECT_EQ(loaded, (std::vector<std::string> {"TILE0001.X", "TILE0003.X", "TILE0005.X"}));
    EXPECT_TRUE(mdlKes::GridObjects[0][0]->Mesh()->HasMesh());
    // One line for each tile left out, naming it and why, and one for the refused name.
    for (const char* expected : {"kestrane: TILE0002.X: cannot be read: no such file\n",
                                 "kestrane: TILE0004.X: truncated", "'../TILE0005.X' is refused"})
        EXPECT_NE(said.find(expected), std::string::npos) << expected << " in:\n" << said;
}

TEST_F(World, MeshesAndLightsArePlacedAsTheWorldSays)
{
    MakeCity("1\nroad0.bmp\n", {"road0.bmp"});
    frameCap = 1;
    Script({});
    RideAlong();
    ASSERT_NE(mdlKes::SceneObjects.at(0), nullptr);
    EXPECT_TRUE(testkit::VecFloatEq(mdlKes::SceneObjects[0]->PosProp(), {0.0f, 10000.0f, -1000.0f}));
    EXPECT_TRUE(testkit::VecFloatEq(mdlKes::GridObjects[0][0]->PosProp(), {250.0f, -200.0f, -200.0f}));
    // The mesh's position is the object's with y and z exchanged: (0, 10000, -1000) becomes (0,
    // -1000, 10000). A change to one of these expectations needs the matching change in the other.
    EXPECT_TRUE(testkit::VecFloatEq(mdlKes::SceneObjects[0]->Mesh()->Position(), {0.0f, -1000.0f, 10000.0f}));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        D3DLIGHT8 light {};
        ASSERT_TRUE(Device->GetLight(std::uint32_t(i), light));
        bool enabled = false;
        ASSERT_TRUE(Device->GetLightEnable(std::uint32_t(i), enabled));
        EXPECT_TRUE(enabled);
        EXPECT_EQ(light.Type, D3DLIGHT_POINT);
        // The two lights mirror each other in x and are otherwise alike.
        EXPECT_TRUE(testkit::VecFloatEq(light.Position, {i == 0 ? 1200000.0f : -1200000.0f, 3000.0f, 1200000.0f}));
        EXPECT_FLOAT_EQ(light.Diffuse.r, 196.0f);
        // Direct3D gives a light no effect beyond its range. The lights stand about 1,697,000
        // units from the origin, so this range still reaches it.
        EXPECT_FLOAT_EQ(light.Range, 1900000.0f);
        // Compared exactly, and therefore written as the same double division narrowed to float,
        // 0.00025.
        EXPECT_EQ(light.Attenuation1, float(0.15 / 600.0));
    }
}

}  // namespace
