#include "ride/world_loading.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "actors/KesObject.h"
#include "actors/Player.h"
#include "drawables/texture_table.h"
#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "layout/ride_layout.h"
#include "platform/gfx/xfile/x_mesh.h"
#include "platform/os/app_directory.h"
#include "platform/os/data_files.h"
#include "platform/os/startup_times.h"
#include "ride/city_tiles.h"
#include "ride/guarded_step.h"
#include "ride/mdlKes.h"

namespace ride {

namespace {

constexpr D3DCOLOR kColorKey = 0xFF0000;
constexpr std::int32_t kRockGridCells = 1;  // the grid has room for 100 by 100
constexpr const char* kSkyMeshName = "SKY1.x";
constexpr const char* kRockMeshName = "_ROCK_H.x";
// The shipped city's textures load in about a millisecond each; more threads than this
// cost more to start than they save.
constexpr int kMaxTextureWorkers = 4;
// A full tile takes a few tens of milliseconds to parse and optimise: worth a thread each
// up to the cores there are, beside the sky and rock's own.
constexpr int kMaxTileWorkers = 8;

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Steps over one separator at `at`: a comma, CR LF, CR or LF.
std::size_t SkipSeparator(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return at;
    // In "a\r\nb" the CR at 1 leads straight to 3. Stepping over one character would leave the LF
    // to make an extra empty item.
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
        return at + 2;
    return at + 1;
}

std::size_t FindSeparator(std::string_view text, std::size_t from)
{
    // Without a further separator this ends at the text's size, which callers use as the item's
    // end.
    while (from < text.size() && text[from] != ',' && !IsLineEnd(text[from]))
        ++from;
    return from;
}

// One item from `at`; `at` moves past its separator.
std::string ReadItem(std::string_view text, std::size_t& at)
{
    // Line ends are not skipped here, so a line of blanks gives an empty item instead of taking
    // the next line's text.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (at < text.size() && text[at] == '"') {
        const std::size_t close = text.find('"', at + 1);
        if (close == std::string_view::npos) {
            std::string item(text.substr(at + 1));
            at = text.size();
            return item;
        }
        std::string item(text.substr(at + 1, close - at - 1));
        // The search starts behind the closing quote, so commas inside the quotes never split the
        // item: "a,b" x,c gives a,b and moves on to c.
        at = SkipSeparator(text, FindSeparator(text, close + 1));
        return item;
    }
    const std::size_t end = FindSeparator(text, at);
    std::size_t last = end;
    // Only the tail is trimmed: for "a b ," the end is 4 and last stops at 3, keeping the inner
    // blank.
    while (last > at && (text[last - 1] == ' ' || text[last - 1] == '\t'))
        --last;
    std::string item(text.substr(at, last - at));
    at = SkipSeparator(text, end);
    return item;
}

std::string UpperAscii(std::string name)
{
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return name;
}

// Sets `why` when the texture does not load.
void LoadTexture(const std::filesystem::path& dataDirectory, int index, std::string& why)
{
    const std::string& name = TextureTable.Names[std::size_t(index)];
    const std::string wanted = UpperAscii(name);
    const std::filesystem::path file = os::ResolveDataFile(dataDirectory, wanted).value_or(dataDirectory / wanted);
    TextureTable.Textures[std::size_t(index)] = LoadTextureFile(file.string(), MapColorKey(name), 1, kFalse16, why);
    // An empty item of the list names no file: its entry is meant to stay empty.
    if (name.empty())
        why.clear();
}

// Makes the object, then loads, optimises and places it, each a step of its own: an
// object whose mesh fails stays in its place without geometry, and the failure is told.
void PlaceMesh(std::unique_ptr<KesObject>& slot, const std::filesystem::path& applicationDirectory, const char* name,
               std::optional<ParsedMeshFile>& parsed, float x, float y, float z)
{
    if (const std::string why = MeshFailure(parsed); !why.empty())
        ReportWorldFileFailure(name, why);
    slot = std::make_unique<KesObject>();
    KesObject& object = *slot;
    object.UseApplicationDirectory(applicationDirectory);
    Guarded([&] { object.Initialize(name, std::move(parsed)); });
    Guarded([&] { object.optimize(); });
    Guarded([&] { object.MOVEobj(x, y, z); });
}

// A mesh file found and parsed as KesObject::Initialize would, and the mesh optimised as
// the object's optimize would; none when the file is missing.
std::optional<ParsedMeshFile> ParseMesh(const std::filesystem::path& applicationDirectory, const char* name)
{
    // Declared outside both steps, so a mesh that was read is still returned when optimising it
    // fails.
    std::optional<ParsedMeshFile> parsed;
    const std::string loadStep = std::string("load-") + name;  // the steps keep a view of these
    const std::string optimizeStep = std::string("optimize-") + name;
    Guarded([&] {
        os::StartupStep step(loadStep);
        if (const std::optional<std::filesystem::path> file = KesObject::MeshFile(applicationDirectory, name))
            parsed = ParsedMeshFile::Read(file->string());
    });
    Guarded([&] {
        os::StartupStep step(optimizeStep);
        if (parsed && parsed->mesh)
            parsed->Optimize();
    });
    return parsed;
}

// A tile found, parsed and optimised as the rock is; `problem` says why when it does not load.
void ParseTile(const std::filesystem::path& applicationDirectory, const std::string& name,
               std::optional<ParsedMeshFile>& parsed, std::string& problem)
{
    const std::optional<std::filesystem::path> file = KesObject::MeshFile(applicationDirectory, name);
    if (!file) {
        problem = MeshFailure(std::nullopt);
        return;
    }
    try {
        parsed = ParsedMeshFile::Read(file->string());
        if (!parsed->mesh) {
            problem = MeshFailure(parsed);
        } else if (parsed->materials.empty()) {
            problem = "the mesh has no materials";
        } else {
            parsed->Optimize();
            return;
        }
    } catch (const std::exception& error) {
        problem = std::string("did not load: ") + error.what();
    }
    parsed.reset();
}

// The callers pass 1200000 and -1200000, so the two lights mirror each other about x = 0 and agree
// in everything else.
D3DLIGHT8 WorldLight(float x)
{
    // Computed in double, kept as single, as the light record holds it.
    const float attenuation = float(0.15 / 600.0);
    return MakeLight(D3DLIGHT_POINT, 196, 196, 196, 0, 0, 0, MakeVector(x, 3000.0f, 1200000.0f),
                     MakeVector(0.0f, 0.0f, -2.0f), 1900000.0f, attenuation, 1.0f, 90.0f);
}

}  // namespace

std::string WorldFileFailureLine(std::string_view name, std::string_view why)
{
    return "kestrane: " + std::string(name) + ": " + std::string(why) + "\n";
}

void ReportWorldFileFailure(std::string_view name, std::string_view why)
{
    const std::string line = WorldFileFailureLine(name, why);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string MeshFailure(const std::optional<ParsedMeshFile>& parsed)
{
    if (!parsed)
        return std::string(gfx::xfile::XLoadErrorText(gfx::xfile::XLoadError::NoFile));
    if (parsed->mesh)
        return {};
    // A read cut off by an exception leaves no reason of its own.
    return parsed->error == gfx::xfile::XLoadError::None ? "did not load"
                                                         : std::string(gfx::xfile::XLoadErrorText(parsed->error));
}

std::vector<std::string> ReadListItems(std::string_view text)
{
    std::vector<std::string> items;
    std::size_t at = 0;
    // Each call moves the position past a separator or to the end, so the loop finishes. "a,,b"
    // gives three items, the middle one empty; "a," gives one.
    while (at < text.size())
        items.push_back(ReadItem(text, at));
    return items;
}

std::vector<std::string> ReadMapListNames(const std::filesystem::path& file)
{
    // A directory opens as a stream too, and its first read throws.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return {};
    std::string text;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return {};
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return {};
    } catch (const std::ios_base::failure&) {
        return {};
    }
    std::vector<std::string> items = ReadListItems(text);
    if (items.empty())
        return {};
    items.erase(items.begin());
    return items;
}

D3DCOLOR MapColorKey(std::string_view name)
{
    if (name == "whiteb0.bmp" || name == "plum0.bmp" || name.starts_with("_a"))
        return kColorKey;
    return 0;
}

void FillTextureTable(const std::filesystem::path& applicationDirectory)
{
    TextureTableLoad load(applicationDirectory);
    load.Wait();
}

TextureTableLoad::TextureTableLoad(const std::filesystem::path& applicationDirectory)
{
    TextureTable.Clear();
    m_dataDirectory = os::FindDataDirectory(applicationDirectory);
    const std::optional<std::filesystem::path> mapList = os::ResolveDataFile(m_dataDirectory, kMapListName);
    if (!mapList)
        return;
    const std::vector<std::string> names = ReadMapListNames(*mapList);
    m_count = int(std::min(names.size(), std::size_t(kTextureTableSize)));
    m_failures.assign(std::size_t(m_count), {});
    // Every name before any load: a loader reads only its own entry's.
    for (int n = 0; n < m_count; ++n)
        TextureTable.Names[std::size_t(n)] = names[std::size_t(n)];
    const int workers = std::min({m_count, kMaxTextureWorkers, int(std::max(1u, std::thread::hardware_concurrency()))});
    try {
        for (int w = 0; w < workers; ++w)
            m_workers.emplace_back([this] { LoadUntilDone(); });
    } catch (const std::system_error&) {
        // No thread to be had: Wait loads what the workers there are leave.
    }
}

TextureTableLoad::~TextureTableLoad()
{
    // The workers use this object's members, and destroying a thread that is still joinable would
    // end the program.
    Wait();
}

void TextureTableLoad::Wait()
{
    LoadUntilDone();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    // Told once, in the list's order, whichever thread loaded them.
    for (std::size_t n = 0; n < m_failures.size(); ++n)
        if (!m_failures[n].empty())
            ReportWorldFileFailure(TextureTable.Names[n], m_failures[n]);
    m_failures.clear();
}

void TextureTableLoad::LoadUntilDone()
{
    for (int n = m_next++; n < m_count; n = m_next++)
        Guarded([&] { LoadTexture(m_dataDirectory, n, m_failures[std::size_t(n)]); });
}

Bool16 InitializeRider(Player& rider)
{
    // The conversion cuts 3.9 down to 3, and the remainder turns an exact 4.0 into 0, keeping the
    // number within 0..3.
    const std::int32_t mopedNr = std::int32_t(mdlKes::RandomBetween(0.0f, 4.0f)) % 4;
    return rider.Initialize(mopedNr, 0);
}

WorldMeshLoad::WorldMeshLoad(const std::filesystem::path& applicationDirectory)
    : m_applicationDirectory(applicationDirectory)
{
    Guarded([&] {
        TileList list = ReadTileListFile(os::FindDataDirectory(applicationDirectory));
        m_listProblems = std::move(list.problems);
        for (std::string& name : list.names)
            m_tiles.push_back({std::move(name), std::nullopt, {}});
    });
    try {
        m_worker = std::thread([this] {
            Parse();
            ParseTilesUntilDone();
        });
        const int workers = std::min(
            {int(m_tiles.size()), kMaxTileWorkers, int(std::max(1u, std::thread::hardware_concurrency())) - 1});
        for (int w = 0; w < workers; ++w)
            m_tileWorkers.emplace_back([this] { ParseTilesUntilDone(); });
    } catch (const std::system_error&) {
        // No thread to be had: Wait parses what is left.
    }
}

WorldMeshLoad::~WorldMeshLoad()
{
    if (m_worker.joinable())
        m_worker.join();
    for (std::thread& worker : m_tileWorkers)
        worker.join();
}

void WorldMeshLoad::Parse()
{
    m_sky = ParseMesh(m_applicationDirectory, kSkyMeshName);
    m_rocks.resize(std::size_t(kRockGridCells * kRockGridCells));
    for (std::optional<ParsedMeshFile>& rock : m_rocks)
        rock = ParseMesh(m_applicationDirectory, kRockMeshName);
    m_parsed = true;
}

void WorldMeshLoad::ParseTilesUntilDone()
{
    for (std::size_t n = m_nextTile++; n < m_tiles.size(); n = m_nextTile++) {
        Tile& tile = m_tiles[n];
        Guarded([&] { ParseTile(m_applicationDirectory, tile.name, tile.parsed, tile.problem); });
    }
}

void WorldMeshLoad::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
    if (!m_parsed)
        Parse();
    ParseTilesUntilDone();
    for (std::thread& worker : m_tileWorkers)
        worker.join();
    m_tileWorkers.clear();
    if (m_placed)
        return;
    m_placed = true;
    Guarded([&] {
        const layout::Point sky = layout::InRiderAxes(layout::kSkyOrigin);
        PlaceMesh(mdlKes::SceneObjects.at(0), m_applicationDirectory, kSkyMeshName, m_sky, sky.x, sky.y, sky.z);
    });
    for (std::int32_t i = 0; i < kRockGridCells; ++i) {
        for (std::int32_t j = 0; j < kRockGridCells; ++j) {
            Guarded([&] {
                const layout::Point cell = layout::InRiderAxes(layout::CityCellOrigin(i, j));
                PlaceMesh(mdlKes::GridObjects.at(std::size_t(i)).at(std::size_t(j)), m_applicationDirectory,
                          kRockMeshName, m_rocks.at(std::size_t(i * kRockGridCells + j)), cell.x, cell.y, cell.z);
            });
        }
    }
    for (const std::string& problem : m_listProblems)
        std::fprintf(stderr, "kestrane: %s\n", problem.c_str());
    Guarded([&] {
        mdlKes::TileObjects.clear();
        const layout::Point cell = layout::InRiderAxes(layout::CityCellOrigin(0, 0));
        // Made and loaded here, where the engine's registry is; optimised (their clusters and
        // occluders, all of their own) on a few threads; then placed.
        for (Tile& tile : m_tiles) {
            if (!tile.parsed) {
                ReportWorldFileFailure(tile.name, tile.problem.empty() ? "did not load" : tile.problem);
                continue;
            }
            auto object = std::make_unique<KesObject>();
            object->UseApplicationDirectory(m_applicationDirectory);
            KesObject& made = *object;
            Guarded([&] { made.Initialize(tile.name, std::move(tile.parsed)); });
            mdlKes::TileObjects.push_back(std::move(object));
        }
        m_tiles.clear();
        std::atomic<std::size_t> next {0};
        const auto optimizeUntilDone = [&] {
            for (std::size_t n = next++; n < mdlKes::TileObjects.size(); n = next++)
                Guarded([&] { mdlKes::TileObjects[n]->optimize(); });
        };
        std::vector<std::thread> workers;
        const int count = std::min(
            {int(mdlKes::TileObjects.size()), kMaxTileWorkers, int(std::max(1u, std::thread::hardware_concurrency()))});
        try {
            for (int w = 1; w < count; ++w)
                workers.emplace_back(optimizeUntilDone);
        } catch (const std::system_error&) {
            // No thread to be had: this one optimises what the others leave.
        }
        optimizeUntilDone();
        for (std::thread& worker : workers)
            worker.join();
        for (const std::unique_ptr<KesObject>& tile : mdlKes::TileObjects)
            Guarded([&] { tile->MOVEobj(cell.x, cell.y, cell.z); });
    });
}

void SetWorldLights(cls3dEngine& engine)
{
    const D3DLIGHT8 light0 = WorldLight(1200000.0f);
    const D3DLIGHT8 light1 = WorldLight(-1200000.0f);
    // Each light gets its values before it is switched on below.
    Guarded([&] { engine.SetLight(0, light0); });
    Guarded([&] { engine.SetLight(1, light1); });
    Guarded([&] { engine.SetLightState(0, kTrue16); });
    Guarded([&] { engine.SetLightState(1, kTrue16); });
}

}  // namespace ride
