/*
 * Turns a city model, and optionally a sky model, into the ride's data folder: settings, map list,
 * textures, a sky mesh and the city's tiles. ImportCity drives it all: it reads the model,
 * converts it to scene axes, places it, builds and cuts the city mesh, then builds the sky around
 * the finished city. One TextureSet collects the pictures of city, sky and ground plane, so it is
 * complete only after BuildSky, and WriteCity must come later. Helpers that can fail return false
 * and fill an error string, which ImportCity prints. The summary appears only once the output has
 * been committed.
 */
#include "city_import.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "city_output.h"
#include "city_placement.h"
#include "city_tiles.h"
#include "citykit/data_files.h"
#include "citykit/sky_box.h"
#include "citykit/x_file.h"
#include "face_shading.h"
#include "ground_plane.h"
#include "layout/ride_layout.h"
#include "mesh_fit.h"
#include "model_reader.h"
#include "platform/os/bmp_file.h"
#include "texture_set.h"

namespace cityimport {

namespace {

using citykit::Vec3;

// Counts city, sky and ground textures together; ImportCity checks it before WriteCity runs.
constexpr std::size_t kMaxTextures = 1024;
constexpr std::size_t kManyTextures = 16;  // worth a progress line
constexpr float kSmallestSky = 60000;      // the shipped city's: well inside the far plane
// Opaque 0xAARRGGBB colours for the top and bottom rows of the generated gradient.
constexpr std::uint32_t kZenith = 0xFF3F6FA8u, kHaze = 0xFFC9D9E6u;
constexpr std::size_t kMaxMaterials = 4096;  // the shaded copies of untextured materials stop here
// A model from a format without a unit this large was most likely modelled in
// millimetres or centimetres.
constexpr float kTallest = 1000, kWidest = 20000;
// Replaces the shipped speed in default.dat when the placement asks for a rider who stands still.
constexpr float kStandStillSpeed = 0;

// Only prints; the caller still has to return false to stop the import.
void Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrane-import: %s\n", message.c_str());
}

void Warn(const std::string& message)
{
    std::fprintf(stderr, "kestrane-import: warning: %s\n", message.c_str());
}

// Groups digits by threes, working from the right so that an inserted comma never shifts a
// position still to come. 1234567 gets its first comma at 4 and its second at 1, giving 1,234,567.
// For 123456 the loop ends when the position reaches 0, so no comma leads the number.
std::string Count(std::size_t n)
{
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), ",");
    return digits;
}

// BuildMesh fills the mesh and the report; the tiles come afterwards from CutIntoTiles and stay
// empty for a sky. Tile entries are indices into this mesh's faces, so the faces must not be
// reordered once they are cut.
struct BuiltMesh {
    citykit::Mesh mesh;
    FitReport report;
    std::vector<std::vector<std::uint32_t>> tiles;  // the city's faces by tile
};

// The model's faces in scene axes, before the move, for placing the city.
std::vector<Vec3> SceneAxes(const SourceModel& model, const Options& options)
{
    // One point per model position, in the same order, so the model's face indices apply to the
    // result unchanged.
    std::vector<Vec3> scene;
    scene.reserve(model.positions.size());
    for (const Vec3& p : model.positions)
        scene.push_back(ToSceneAxes(p, options.up, options.scale));
    return scene;
}

// The mesh in its file's axes: scene points moved, less where the ride puts the file; the
// materials its faces use, with their textures. Fitted into one mesh, or with `maxFaces`
// (a city, cut into tiles later) welded and kept to that many faces.
bool BuildMesh(const SourceModel& model, const std::vector<Vec3>& scene, const CityPlacement& city,
               const layout::Point& placement, bool simplify, std::size_t maxFaces, TextureSet& textures,
               BuiltMesh& built, std::string& error)
{
    citykit::Mesh& mesh = built.mesh;
    mesh.positions.reserve(scene.size());
    for (const Vec3& p : scene) {
        const Vec3 placed = city.Apply(p);
        mesh.positions.push_back({placed.x - placement.x, placed.y - placement.y, placed.z - placement.z});
    }
    // The UVs can be copied whole because the loop above keeps every position in its place, even
    // one that is not finite.
    mesh.uvs = model.uvs;
    // Tested on the placed positions, not the model's own, because scaling and moving can push a
    // finite coordinate past what a float holds.
    const auto finite = [&](std::uint32_t i) {
        const Vec3& p = mesh.positions[i];
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    };
    // Maps each source material to its index in the output mesh, with -1 for one not met yet. The
    // extra slot at the end gathers every index out of range: with 3 materials, indices 3 and up
    // all share slot 3.
    std::vector<int> used(model.materials.size() + 1, -1);
    for (const citykit::Triangle& f : model.faces) {
        if (!finite(f.a) || !finite(f.b) || !finite(f.c))
            continue;  // beyond a float once scaled and moved
        mesh.faces.push_back(f);
        // Materials are stored per vertex in the model but per face in the mesh, so the first
        // corner decides for the whole face.
        std::uint32_t source = model.vertexMaterials[f.a];
        if (source >= model.materials.size())
            source = std::uint32_t(model.materials.size());  // assimp's default material, or none
        // Made on first use, so a material without a remaining face adds neither an entry to the
        // mesh nor a texture to the set. The slot for indices out of range keeps the Material
        // defaults: white, with no texture.
        if (used[source] < 0) {
            citykit::Material material;
            if (source < model.materials.size()) {
                const SourceMaterial& m = model.materials[source];
                material = {m.r, m.g, m.b, 1.0f, textures.For(m, model.pictures)};
            }
            used[source] = int(mesh.materials.size());
            mesh.materials.push_back(material);
        }
        mesh.faceMaterials.push_back(std::uint32_t(used[source]));
    }
    // Also catches a model whose faces were all skipped above, so the fitting below starts with at
    // least one face.
    if (mesh.faces.empty()) {
        error = "its coordinates, scaled and moved, are too large for the ride";
        return false;
    }
    // A limit of 0 selects the single-mesh fit, which is how BuildSky calls this for a sky model.
    if (maxFaces > 0)
        return FitFaces(mesh, simplify, maxFaces, built.report, error);
    return FitMesh(mesh, simplify, built.report, error);
}

std::vector<std::uint32_t> SkyPicture(const Options& options, int& width, int& height)
{
    // A plain colour needs no gradient, so a small square does. The 64 pixels must match the 8 x 8
    // size reported to the caller, and the OR makes each of them opaque.
    if (options.skyColour) {
        width = height = 8;
        return std::vector<std::uint32_t>(64, 0xFF000000u | *options.skyColour);
    }
    width = 4;
    height = 64;
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        // Dividing by height - 1 makes the first row exactly the zenith colour and the last
        // exactly the haze, the order of rows BuildSkyBox expects.
        const float t = float(y) / float(height - 1);
        std::uint32_t p = 0xFF000000u;
        for (int shift : {16, 8, 0}) {
            const float a = float((kZenith >> shift) & 0xFF), b = float((kHaze >> shift) & 0xFF);
            // Each channel is blended on its own and rounded. Red runs from 63 to 201, so at row
            // 21 of 64, where t is 21/63, it is 63 + 138/3 = 109.
            p |= std::uint32_t(std::lround(a + (b - a) * t)) << shift;
        }
        pixels.insert(pixels.end(), std::size_t(width), p);
    }
    return pixels;
}

// The middle of the whole city in scene axes, on the start's ground, and half the side of
// a box that holds it with room to spare.
void CityExtent(const citykit::Mesh& city, Vec3& centre, float& halfSize)
{
    // Needs a mesh with at least one position, since the bounds start from the first one rather
    // than from zero, which might lie outside the city.
    Vec3 low = city.positions.front(), high = low;
    for (const Vec3& p : city.positions) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    constexpr layout::Point at = layout::kCityOrigin;
    // The mesh holds coordinates relative to where the ride puts the city, so that origin is added
    // back to reach scene axes. The extent below is a difference and needs no such shift.
    centre = {(low.x + high.x) / 2 + at.x, 0, (low.z + high.z) / 2 + at.z};
    const float extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    // Three quarters of the longest side makes the box one and a half times as wide as the city.
    // An extent of 100,000 gives a half side of 75,000; up to 80,000 the minimum of 60,000
    // applies.
    halfSize = std::max(kSmallestSky, extent * 0.75f);
}

// An inward box around the whole city, the horizon at the start's ground.
citykit::MeshBuilder GeneratedSky(const citykit::Mesh& city, const Options& options, TextureSet& textures,
                                  float& halfSize)
{
    // The half side is handed back as well, because BuildSky reports the box's size and compares
    // it with the far plane.
    Vec3 centre;
    CityExtent(city, centre, halfSize);
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels = SkyPicture(options, width, height);
    const std::string name = textures.Add("SKY", width, height, std::move(pixels),
                                          options.skyColour ? "the sky colour" : "the sky gradient");
    // The centre stays in scene axes here; BuildSkyBox itself subtracts the sky mesh's origin.
    return citykit::BuildSkyBox({centre, halfSize, layout::kStartOnGround.y, name});
}

// The ground plane under the city, in the sky mesh's axes, as far out as the generated sky.
void AddGround(citykit::MeshBuilder& sky, const citykit::Mesh& city, float planeHeight, TextureSet& textures)
{
    Vec3 centre;
    float halfSize = 0;
    CityExtent(city, centre, halfSize);
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels = GroundPicture(width, height);
    const std::string name = textures.Add("GROUND", width, height, std::move(pixels), "the ground plane");
    // The plane becomes part of the sky mesh, so its centre and height are taken relative to the
    // sky's origin, not the city's.
    constexpr layout::Point at = layout::kSkyOrigin;
    AddGroundPlane(sky, {centre.x - at.x, centre.z - at.z, halfSize, planeHeight - at.y}, name);
}

// An OBJ or FBX this size was most likely modelled in millimetres or centimetres: the
// scale that would make it metres, the one that brings its height nearest a building's.
void WarnOfUnits(const SourceModel& model, const SceneBounds& b)
{
    if (model.format != "obj" && model.format != "fbx")
        return;
    const float height = b.high.y - b.low.y, width = std::max(b.high.x - b.low.x, b.high.z - b.low.z);
    // Bounds that overflowed to infinity say nothing about the unit and would print as nonsense,
    // so they give no warning.
    if (!(height > kTallest || width > kWidest) || !std::isfinite(height) || !std::isfinite(width))
        return;
    constexpr float kBuilding = 30;
    // Logarithms compare ratios, so ten times too tall counts as much as ten times too low. A
    // height of 30000 is 30 at 0.001 and 300 at 0.01, hence millimetres; 3000 gives 3 and 30,
    // hence centimetres. A perfectly flat model is infinitely far off both ways and falls to
    // centimetres.
    const bool millimetres =
        std::abs(std::log10(height * 0.001f / kBuilding)) < std::abs(std::log10(height * 0.01f / kBuilding));
    char text[256];
    std::snprintf(text, sizeof text,
                  "the model is %.0f m tall and %.0f m wide: if it was modelled in %s, --scale %s makes it metres",
                  double(height), double(width), millimetres ? "millimetres" : "centimetres",
                  millimetres ? "0.001" : "0.01");
    Warn(text);
}

// The report is set only for a sky read from a model, which is how ImportCity knows whether to
// print a fit line for it.
struct BuiltSky {
    citykit::Mesh mesh;
    std::string text;  // for the summary
    std::optional<FitReport> report;
};

// The sky model given, or a generated box; with the ground plane when the city wants one.
bool BuildSky(const Options& options, const CityPlacement& placement, const citykit::Mesh& city, TextureSet& textures,
              Progress& progress, BuiltSky& sky, std::string& error)
{
    // True only when the placement holds a plane height, so the dereferences below are valid
    // whenever this is set.
    const bool ground = placement.groundPlane && options.ground;
    if (options.sky.empty()) {
        float halfSize = 0;
        // The plane goes into the same builder as the box, so both end up in one mesh.
        citykit::MeshBuilder box = GeneratedSky(city, options, textures, halfSize);
        if (ground)
            AddGround(box, city, *placement.groundPlane, textures);
        sky.mesh = box.ToMesh();
        sky.text = "a box " + Count(std::size_t(2 * halfSize)) + " units across";
        // A corner of the cube is the square root of 3 times the half side from its centre: about
        // 103,923 for the smallest box.
        if (halfSize * std::sqrt(3.0f) > layout::kFarPlane)
            sky.text += " (the city is wider than the ride sees: parts of it lie beyond the far plane)";
        return true;
    }
    SourceModel model;
    BuiltMesh built;
    if (!ReadModel(options.sky, model, error, progress, options.strict))
        return false;
    // The sky model has its own unit, so the scale is multiplied in a copy. ImportCity passes its
    // unmodified options here, not the ones already scaled for the city, or the two units would be
    // compounded.
    Options skyOptions = options;
    skyOptions.scale *= model.unitScale;
    // Uses the city's placement, so a sky modelled around the city moves along with it; only the
    // mesh origin differs.
    if (!BuildMesh(model, SceneAxes(model, skyOptions), placement, layout::kSkyOrigin, options.simplify, 0, textures,
                   built, error))
        return false;
    for (const std::string& warning : model.warnings)
        Warn("the sky: " + warning);
    sky.mesh = std::move(built.mesh);
    // Added after the sky model has been fitted, so the plane is not part of the fit report,
    // though the vertex count in the text below includes it.
    if (ground) {
        citykit::MeshBuilder plane;
        AddGround(plane, city, *placement.groundPlane, textures);
        AppendMesh(sky.mesh, plane.ToMesh());
    }
    sky.report = built.report;
    sky.text = "from " + options.sky.filename().string() + ", " + Count(sky.mesh.positions.size()) + " vertices";
    return true;
}

void PrintFit(const char* what, const FitReport& r)
{
    std::printf("kestrane-import: %s: %s vertices read, %s after welding", what, Count(r.verticesIn).c_str(),
                Count(r.verticesWelded).c_str());
    if (r.simplified)
        std::printf(", simplified to %s (%s faces to %s)", Count(r.verticesOut).c_str(), Count(r.facesIn).c_str(),
                    Count(r.facesOut).c_str());
    std::printf("; %s faces\n", Count(r.facesOut).c_str());
}

std::string StartText(const CityPlacement& placement)
{
    switch (placement.from) {
    case StartFrom::Option:
        return "as --start gives it";
    case StartFrom::Node:
        return "at the model's node '" + placement.node + "'";
    case StartFrom::OpenGround:
        return "open ground the tool found (a node named start, or --start X,Y, puts it elsewhere)";
    case StartFrom::Framed:
        return "in front of the model, which the ride shows whole from there; the rider stands still (Up rides on)";
    case StartFrom::Middle:
        return "the middle of the model (--start X,Y moves it)";
    }
    return "";
}

void PrintSummary(const Options& options, const SourceModel& model, const BuiltMesh& city, const TextureSet& textures,
                  const CityPlacement& placement)
{
    std::printf("kestrane-import: %s: %s objects, %s materials\n", options.city.filename().c_str(),
                Count(model.meshCount).c_str(), Count(city.mesh.materials.size()).c_str());
    PrintFit("city", city.report);
    // Tile 0 is _ROCK_H.x, so the numbered names run from 1 to the count less one.
    if (city.tiles.size() > 1)
        std::printf("kestrane-import: the city in %s tiles of at most %s vertices: _ROCK_H.x (nearest the start) and "
                    "%s to %s, named in TILES.TXT\n",
                    Count(city.tiles.size()).c_str(), Count(kMaxVertices).c_str(), TileFileName(1).c_str(),
                    TileFileName(city.tiles.size() - 1).c_str());
    else
        std::printf("kestrane-import: the city in 1 tile: _ROCK_H.x\n");
    std::printf("kestrane-import: %s textures:\n", Count(textures.Textures().size()).c_str());
    for (const OutputTexture& t : textures.Textures())
        std::printf("  %s -> %s%s\n", t.source.c_str(), t.name.c_str(),
                    t.alpha ? " (blended; the ride keeps one bit of alpha, so partial alpha is dithered)" : "");
    const char* axes = options.up == UpAxis::Y ? "x, z" : "x, y";
    const SceneBounds& b = placement.bounds;
    // The bounds in the model's own axes, in metres.
    const bool yUp = options.up == UpAxis::Y;
    // Undoes the turn into scene axes. A model with z up only swaps y and z. With y up the scene's
    // z is the model's negated, so low and high trade places: 10 to 50 in the scene is -50 to -10
    // in the model.
    const Vec3 low = {b.low.x, yUp ? b.low.y : b.low.z, yUp ? -b.high.z : b.low.y};
    const Vec3 high = {b.high.x, yUp ? b.high.y : b.high.z, yUp ? -b.low.z : b.high.y};
    std::printf("kestrane-import: the model is %.2f m wide, %.2f m deep and %.2f m high: (%.2f, %.2f, %.2f) to "
                "(%.2f, %.2f, %.2f) in its axes\n",
                double(b.high.x - b.low.x), double(b.high.z - b.low.z), double(b.high.y - b.low.y), double(low.x),
                double(low.y), double(low.z), double(high.x), double(high.y), double(high.z));
    // Adding 0.0f turns a negative zero into a plain one, so the line never shows "-0".
    std::printf("kestrane-import: the rider starts at (%s) = (%g, %g), height %g, looking along (%.3g, %.3g): %s\n",
                axes, double(placement.startInModel[0] + 0.0f), double(placement.startInModel[1] + 0.0f),
                double(placement.groundHeight + 0.0f), double(placement.headingInModel[0] + 0.0f),
                double(placement.headingInModel[1] + 0.0f), StartText(placement).c_str());
    if (model.facesLeftOut > 0)
        std::printf("kestrane-import: %s faces left out: their coordinates are not numbers\n",
                    Count(model.facesLeftOut).c_str());
    if (!placement.startOnSurface && (placement.from == StartFrom::Option || placement.from == StartFrom::Middle))
        std::printf("kestrane-import: no face lies under the start; it stands on the model's lowest point\n");
}

bool WriteCity(const Options& options, const BuiltMesh& city, const citykit::Mesh& sky, const TextureSet& textures,
               const CityPlacement& placement, Progress& progress, std::string& error)
{
    // Begin comes first and Commit last. Every failure returns before Commit, so it is reached
    // only when all the writes have succeeded.
    CityOutput output;
    const std::vector<std::uint8_t> settings =
        placement.standStill ? citykit::DefaultSettingsBytes(kStandStillSpeed) : citykit::DefaultSettingsBytes();
    if (!output.Begin(options.output, error) || !output.Write("default.dat", settings, error))
        return false;
    // The list and the loop below walk the same set in the same order, so names and picture files
    // correspond.
    std::vector<std::string> names;
    for (const OutputTexture& t : textures.Textures())
        names.push_back(t.name);
    if (!output.Write("MAPLST.TXT", citykit::FormatMapList(names), error))
        return false;
    std::size_t written = 0;
    std::vector<std::uint8_t> bytes;
    for (const OutputTexture& t : textures.Textures()) {
        // Only textures with alpha are written with 32 bits per pixel; the others take 24.
        const bool encoded = t.alpha ? os::EncodeBmp32WithAlpha(t.argb.data(), t.width, t.height, bytes)
                                     : os::EncodeBmp24(t.argb.data(), t.width, t.height, bytes);
        if (!encoded) {
            error = t.File() + ": no BMP file holds " + std::to_string(t.width) + " x " + std::to_string(t.height) +
                    " pixels";
            return false;
        }
        if (!output.Write(t.File(), bytes, error))
            return false;
        progress.Step("textures written", ++written, textures.Textures().size());
    }
    // The && chain stops at the first failure and leaves that step's message in error.
    return output.Write("SKY1.x", citykit::FormatXFile(sky, "Sky"), error) &&
           WriteTiles(output, city.mesh, city.tiles, error) && output.Commit(error);
}

}  // namespace

bool ImportCity(const Options& options)
{
    const auto began = std::chrono::steady_clock::now();
    Progress progress;
    std::string error;
    SourceModel model;
    if (!ReadModel(options.city, model, error, progress, options.strict)) {
        Fail(error);
        return false;
    }
    for (const std::string& warning : model.warnings)
        Warn(warning);
    // A copy, because BuildSky later needs the scale as the user gave it.
    Options cityOptions = options;  // in the file's own unit, when it states one
    cityOptions.scale *= model.unitScale;
    // Comes before the positions are converted and the mesh is built, so placement and BuildMesh
    // both work from the model as shaded.
    ShadeUntexturedFaces(model, options.up, kMaxMaterials);
    const std::vector<Vec3> scene = SceneAxes(model, cityOptions);
    // Works on scene points that have not been moved yet; BuildMesh then applies the resulting
    // move to those same points.
    const CityPlacement placement = PlaceCity(scene, model.faces, cityOptions, model.start);
    WarnOfUnits(model, placement.bounds);
    TextureSet textures;
    BuiltMesh city;
    // The order matters: tiles refer to faces by index, so cutting has to wait until fitting has
    // settled the mesh. If BuildMesh fails, the cut is skipped and its error is the one printed.
    if (!BuildMesh(model, scene, placement, layout::kCityOrigin, options.simplify, options.maxTriangles, textures, city,
                   error) ||
        !CutIntoTiles(city.mesh, options, city.report, city.tiles, error)) {
        Fail(options.city.filename().string() + ": " + error);
        return false;
    }

    BuiltSky sky;
    // Needs the finished city mesh, whose bounds set the size of the generated sky and of the
    // ground plane.
    if (!BuildSky(options, placement, city.mesh, textures, progress, sky, error)) {
        Fail("the sky: " + error);
        return false;
    }
    // Can only be checked here, since the sky and the ground plane may have added textures of
    // their own.
    if (textures.Textures().size() > kMaxTextures) {
        Fail("the city and its sky have " + Count(textures.Textures().size()) +
             " textures; the ride's texture table takes " + Count(kMaxTextures));
        return false;
    }
    if (textures.Textures().size() >= kManyTextures)
        progress.Enable();
    if (!WriteCity(options, city, sky.mesh, textures, placement, progress, error)) {
        Fail(error);
        return false;
    }

    PrintSummary(cityOptions, model, city, textures, placement);
    // The placement records a missing ground even under --no-ground, so the summary can tell a
    // plane that was added from one that was declined.
    if (placement.groundPlane)
        std::printf("kestrane-import: ground: %s\n",
                    options.ground ? "the model has none under the start, so a plane lies under it and around it "
                                     "(--no-ground leaves it out)"
                                   : "none added (--no-ground), though the model has none under the start");
    if (sky.report)
        PrintFit("sky", *sky.report);
    std::printf("kestrane-import: sky: %s\n", sky.text.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("kestrane-import: wrote %s in %.2f s\n", (options.output / "3d-city").c_str(), seconds);
    return true;
}

}  // namespace cityimport
