// Building the world before the first frame: the texture table from the map list, the
// rider, the sky and rock meshes and the two lights. Data files are looked up in the data
// directory found from the application directory (os::FindDataDirectory), without regard
// to case.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "drawables/cls3dObject.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/os/bool16.h"

class cls3dEngine;
class Player;

namespace ride {

inline constexpr const char* kMapListName = "MAPLST.TXT";

// The items of a map list read as sequential list input: separated by commas or line ends
// (CR, LF or CR LF, each one separator), spaces and tabs before an item skipped, trailing
// ones after an unquoted item dropped; a double-quoted item loses its quotes and keeps its
// commas, anything after the closing quote up to the separator is dropped, and an
// unterminated quote runs to the end of the text. An empty line is an empty item; the
// separator at the very end makes no item.
std::vector<std::string> ReadListItems(std::string_view text);

// The texture names of a map list: every item after the first (the count the file starts
// with, dropped whatever it holds). None when the file is missing or cannot be read.
std::vector<std::string> ReadMapListNames(const std::filesystem::path& file);

// 0xFF0000 for "whiteb0.bmp", "plum0.bmp" and names starting "_a" (case counting), else 0.
D3DCOLOR MapColorKey(std::string_view name);

// The line standard error gets for a world file that does not load, end of line and all:
// "kestrane: <name>: <why>".
std::string WorldFileFailureLine(std::string_view name, std::string_view why);
// Writes that line to standard error (one write, so lines of threads do not mix).
void ReportWorldFileFailure(std::string_view name, std::string_view why);
// Why a mesh file of the world gave no mesh; empty when it gave one. None stands for a
// file that was not found.
std::string MeshFailure(const std::optional<ParsedMeshFile>& parsed);

// Clears the table and fills it from the map list; names after the 1025th are ignored.
// A texture that does not load leaves its entry empty and a line on standard error.
void FillTextureTable(const std::filesystem::path& applicationDirectory);

// FillTextureTable while other set-up steps run: the table is cleared and given its names
// at once, and the textures are loaded on a few worker threads until Wait (or the end of
// the object). Entry n gets what loading name n gives, whichever thread loads it and
// whatever the order they finish in. Nothing may read the table's textures before Wait,
// which reports the textures that did not load, in the list's order.
class TextureTableLoad {
public:
    explicit TextureTableLoad(const std::filesystem::path& applicationDirectory);
    ~TextureTableLoad();
    TextureTableLoad(const TextureTableLoad&) = delete;
    TextureTableLoad& operator=(const TextureTableLoad&) = delete;

    void Wait();

private:
    void LoadUntilDone();

    std::filesystem::path m_dataDirectory;
    int m_count = 0;
    std::atomic<int> m_next {0};
    std::vector<std::string> m_failures;  // by entry: why its texture did not load; each loader writes its own
    std::vector<std::thread> m_workers;
};

// Initialize with a random moped number 0..3 and ident 0.
Bool16 InitializeRider(Player& rider);

// The world's meshes: the sky into SceneObjects entry 0, the rock into GridObjects entry
// (0, 0) and the tiles of the tile list (city_tiles.h) into TileObjects, in the list's
// order, placed as the rock is. The sky and the rock are read and parsed on a thread of
// their own while other set-up steps run, the tiles on a few more (without threads, Wait
// parses them); Wait makes, loads, optimises and places the objects on the caller's thread,
// and reports each file that did not load in a line on standard error (a tile that does
// not load is left out). Nothing may read the entries before Wait. The texture table's
// names must be in place before the object is made.
class WorldMeshLoad {
public:
    explicit WorldMeshLoad(const std::filesystem::path& applicationDirectory);
    ~WorldMeshLoad();
    WorldMeshLoad(const WorldMeshLoad&) = delete;
    WorldMeshLoad& operator=(const WorldMeshLoad&) = delete;

    void Wait();

private:
    struct Tile {
        std::string name;
        std::optional<ParsedMeshFile> parsed;
        std::string problem;  // why it does not load; empty when it does
    };

    void Parse();
    void ParseTilesUntilDone();

    std::filesystem::path m_applicationDirectory;
    std::optional<ParsedMeshFile> m_sky;
    std::vector<std::optional<ParsedMeshFile>> m_rocks;  // one per grid cell, row by row
    std::vector<std::string> m_listProblems;             // the tile list's, said at Wait
    std::vector<Tile> m_tiles;                           // each parsed by one thread only
    std::atomic<std::size_t> m_nextTile {0};
    std::thread m_worker;
    std::vector<std::thread> m_tileWorkers;
    bool m_parsed = false;
    bool m_placed = false;
};

// The two point lights, set and switched on.
void SetWorldLights(cls3dEngine& engine);

}  // namespace ride
