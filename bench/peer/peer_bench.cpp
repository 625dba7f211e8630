// The peer: a general-purpose engine (Irrlicht 1.8, OpenGL driver) drawing the shipped
// city's SKY1.x and _ROCK_H.x along the camera path of the ride benchmark's straight ride
// (bench/ride_bench.cpp --peer-path), set up as a careful user would: static meshes in GPU
// buffers, the ride's two lights and ambient, no face culling, the ride's projection and
// texture sampling. Prints one RESULT line (bench/bench_figures.h) for scripts/run-bench-peer.
//
//   bench_peer CITY_DIR [--frames N] [--warm-up N] [--picture FILE.ppm]
#include <GL/gl.h>
#include <irrlicht/irrlicht.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../bench_figures.h"
#include "layout/ride_layout.h"

namespace {

namespace fs = std::filesystem;
using namespace irr;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
const char* const kMeshNames[] = {"SKY1.x", "_ROCK_H.x"};

// Where the ride places the two meshes, in scene axes (y up).
const core::vector3df kSkyPosition(layout::kSkyOrigin.x, layout::kSkyOrigin.y, layout::kSkyOrigin.z);
const core::vector3df kRockPosition(layout::kCityOrigin.x, layout::kCityOrigin.y, layout::kCityOrigin.z);

// The ride's projection: a 45-degree field of view at an aspect of 1 whatever the window's
// shape, near plane 1 and the ride's far plane.
constexpr float kFieldOfView = 0.7853982f;
constexpr float kAspect = 1.0f;
constexpr float kNear = 1.0f;
constexpr float kFar = layout::kFarPlane;

// The rider's start and riding direction, in rider axes (z up), and the ride time of a frame:
// those of the ride benchmark's straight ride.
constexpr float kStartX = layout::InRiderAxes(layout::kRiderStart).x;
constexpr float kStartY = layout::InRiderAxes(layout::kRiderStart).y;
constexpr double kRideSecondsPerFrame = 1.0 / 60.0;

struct Options : bench::RunOptions {
    fs::path city;
};

struct ShippedRecord {
    float speed = 0.0f;
    std::int32_t viewMode = -1;
};

std::optional<Options> ReadOptions(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    Options options;
    options.city = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!options.Take(argv[i], argv[i + 1]))
            return std::nullopt;
    }
    if (!options.Valid())
        return std::nullopt;
    return options;
}

// The speed and view mode of default.dat: a float at byte 24, a little-endian int at 28.
std::optional<ShippedRecord> ReadShippedRecord(const fs::path& city)
{
    std::ifstream in(city / "default.dat", std::ios::binary);
    char bytes[46] = {};
    if (!in.read(bytes, sizeof bytes))
        return std::nullopt;
    ShippedRecord record;
    std::memcpy(&record.speed, bytes + 24, 4);
    std::memcpy(&record.viewMode, bytes + 28, 4);
    return record;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The texture names a text .x file asks for, as written.
std::vector<std::string> TextureNames(const fs::path& mesh)
{
    std::ifstream in(mesh, std::ios::binary);
    const std::string text {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> names;
    for (std::size_t at = text.find("TextureFilename"); at != std::string::npos;
         at = text.find("TextureFilename", at + 1)) {
        const std::size_t open = text.find('"', at);
        const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos)
            break;
        names.push_back(text.substr(open + 1, close - open - 1));
    }
    return names;
}

std::optional<fs::path> FindIgnoringCase(const fs::path& directory, const std::string& name)
{
    const std::string wanted = Lower(name);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
        if (Lower(entry.path().filename().string()) == wanted)
            return entry.path();
    return std::nullopt;
}

// Irrlicht opens textures by the names the meshes give, case and all, beside the mesh; the
// city's files may differ in case. A directory of links under exactly those names leaves
// the city as it is. Not ready when a mesh or a texture is missing (said on standard error).
class NameDirectory {
public:
    explicit NameDirectory(const fs::path& city)
    {
        std::string pattern = (fs::temp_directory_path() / "kestrane-peer-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        m_path = pattern;
        for (const char* mesh : kMeshNames) {
            const std::optional<fs::path> file = FindIgnoringCase(city, mesh);
            if (!file || !Copy(*file, mesh)) {
                Fail(mesh);
                return;
            }
            for (const std::string& texture : TextureNames(*file)) {
                const std::optional<fs::path> image = FindIgnoringCase(city, texture);
                if (!image || !Link(*image, texture)) {
                    Fail(texture);
                    return;
                }
            }
        }
        m_ready = true;
    }
    ~NameDirectory()
    {
        std::error_code error;
        if (!m_path.empty())
            fs::remove_all(m_path, error);
    }
    NameDirectory(const NameDirectory&) = delete;
    NameDirectory& operator=(const NameDirectory&) = delete;

    bool Ready() const { return m_ready; }
    const fs::path& Path() const { return m_path; }

private:
    bool Link(const fs::path& target, const std::string& name)
    {
        std::error_code error;
        if (fs::exists(m_path / name))
            return true;
        if (std::optional<std::string> copy = ReadableBitmap(target))
            return WriteFile(m_path / name, *copy);
        fs::create_symlink(fs::absolute(target), m_path / name, error);
        return !error;
    }

    // Irrlicht looks for textures beside the file a link points to: the meshes are copied.
    bool Copy(const fs::path& from, const std::string& name)
    {
        std::error_code error;
        fs::copy_file(from, m_path / name, error);
        return !error;
    }

    // Irrlicht reads no BMP with colour masks. A 32-bit one whose masks are the plain
    // B, G, R, A byte order holds the same bytes as an uncompressed one: a copy that says
    // so in its compression field is the same picture. None for every other file.
    static std::optional<std::string> ReadableBitmap(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::string bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        constexpr std::uint32_t kPlainMasks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
        std::uint32_t headerSize = 0, compression = 0, masks[4] = {};
        std::uint16_t bits = 0;
        if (bytes.size() < 70 || bytes.compare(0, 2, "BM") != 0)
            return std::nullopt;
        std::memcpy(&headerSize, bytes.data() + 14, 4);
        std::memcpy(&bits, bytes.data() + 28, 2);
        std::memcpy(&compression, bytes.data() + 30, 4);
        std::memcpy(masks, bytes.data() + 54, sizeof masks);
        constexpr std::uint32_t kBitFields = 3;
        if (headerSize < 56 || bits != 32 || compression != kBitFields || std::memcmp(masks, kPlainMasks, 16) != 0)
            return std::nullopt;
        std::memset(bytes.data() + 30, 0, 4);
        return bytes;
    }

    static bool WriteFile(const fs::path& file, const std::string& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return bool(out);
    }
    void Fail(const std::string& name) { std::fprintf(stderr, "peer: %s is not in the city\n", name.c_str()); }

    fs::path m_path;
    bool m_ready = false;
};

// The ride's materials: every material of these meshes is textured, and a textured material
// gets an emissive colour far above white, so the lit colour saturates and the texture shows
// as it is; white emissive does the same here. Textures whose names start with "_a" are
// drawn blended with their pure red as the see-through colour, without writing depth.
// False when a material has no texture (its file did not load).
bool SetUpMaterials(video::IVideoDriver& driver, scene::IMesh& mesh)
{
    for (u32 b = 0; b < mesh.getMeshBufferCount(); ++b) {
        video::SMaterial& m = mesh.getMeshBuffer(b)->getMaterial();
        video::ITexture* texture = m.getTexture(0);
        if (!texture)
            return false;
        m.Lighting = true;
        m.BackfaceCulling = false;
        m.FrontfaceCulling = false;
        m.ColorMaterial = video::ECM_NONE;
        m.AmbientColor = video::SColor(255, 255, 255, 255);
        m.DiffuseColor = video::SColor(255, 255, 255, 255);
        m.EmissiveColor = video::SColor(255, 255, 255, 255);
        m.SpecularColor = video::SColor(255, 0, 0, 0);
        m.Shininess = 0.0f;
        m.setFlag(video::EMF_BILINEAR_FILTER, true);
        m.setFlag(video::EMF_TRILINEAR_FILTER, false);
        m.setFlag(video::EMF_ANISOTROPIC_FILTER, false);
        m.ZBuffer = video::ECFN_LESSEQUAL;
        const std::string name = fs::path(texture->getName().getPath().c_str()).filename().string();
        if (name.rfind("_a", 0) == 0) {
            driver.makeColorKeyTexture(texture, video::SColor(0, 255, 0, 0));
            m.MaterialType = video::EMT_TRANSPARENT_ALPHA_CHANNEL;
            m.ZWriteEnable = false;
        } else {
            m.MaterialType = video::EMT_SOLID;
            m.ZWriteEnable = true;
        }
    }
    // Vertices and indices stay in GPU buffers.
    mesh.setHardwareMappingHint(scene::EHM_STATIC);
    return true;
}

u32 TriangleCount(const scene::IMesh& mesh)
{
    u32 triangles = 0;
    for (u32 b = 0; b < mesh.getMeshBufferCount(); ++b)
        triangles += mesh.getMeshBuffer(b)->getIndexCount() / 3;
    return triangles;
}

// The ride's two point lights, far off on either side, and its ambient colour.
void AddLights(scene::ISceneManager& scene)
{
    for (const float x : {1200000.0f, -1200000.0f}) {
        video::SLight light;
        light.Type = video::ELT_POINT;
        light.DiffuseColor = video::SColorf(196 / 255.0f, 196 / 255.0f, 196 / 255.0f, 1.0f);
        light.AmbientColor = light.DiffuseColor;
        light.SpecularColor = video::SColorf(0.0f, 0.0f, 0.0f, 1.0f);
        light.Attenuation = core::vector3df(0.0f, float(0.15 / 600.0), 0.0f);
        light.Radius = 1900000.0f;
        light.CastShadows = false;
        scene::ILightSceneNode* node = scene.addLightSceneNode(nullptr, core::vector3df(x, 3000.0f, 1200000.0f));
        node->setLightData(light);
    }
    scene.setAmbientLight(video::SColorf(192 / 255.0f, 192 / 255.0f, 192 / 255.0f, 1.0f));
}

// The ride's camera in frame `frame` (from 1): view mode 1 behind a rider riding straight on
// from its start. The ride places its camera one frame after the rider's position was read,
// and the rider first moves in the frame after the ride's first (whose frame time is 0), so
// the position of frame n is that after n - 3 frame times.
void PlaceCamera(scene::ICameraSceneNode& camera, int frame, float speed)
{
    const float y = kStartY + float(speed * kRideSecondsPerFrame * double(std::max(0, frame - 3)));
    camera.setPosition(core::vector3df(kStartX, 10.0f, y - 20.0f));
    camera.setTarget(core::vector3df(kStartX, 0.0f, y + 30.0f));
}

IrrlichtDevice* CreateDevice()
{
    SIrrlichtCreationParameters params;
    params.DriverType = video::EDT_OPENGL;
    params.WindowSize = core::dimension2d<u32>(kWidth, kHeight);
    params.Bits = 24;
    params.ZBufferBits = 24;
    params.Fullscreen = false;
    params.Stencilbuffer = false;
    params.Vsync = false;
    params.AntiAlias = 0;
    params.Doublebuffer = true;
    params.LoggingLevel = ELL_WARNING;
    return createDeviceEx(params);
}

// The last frame's picture, read before it is shown: ARGB words, rows bottom up.
std::vector<std::uint32_t> ReadFrame()
{
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

int Run(const Options& options, const ShippedRecord& record, const NameDirectory& names)
{
    const bench::Clock::time_point start = bench::Clock::now();
    IrrlichtDevice* device = CreateDevice();
    if (!device) {
        std::fprintf(stderr, "peer: no OpenGL device\n");
        return 1;
    }
    device->setWindowCaption(L"peer bench");
    video::IVideoDriver& driver = *device->getVideoDriver();
    scene::ISceneManager& scene = *device->getSceneManager();

    // The ride samples its textures bilinearly from one level of 16 bits a texel (5-6-5, and
    // 1-5-5-5 for a colour-keyed one); Irrlicht's 16 bits are 1-5-5-5 throughout.
    const bench::Clock::time_point loadStart = bench::Clock::now();
    driver.setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
    driver.setTextureCreationFlag(video::ETCF_ALWAYS_16_BIT, true);
    u32 meshTriangles = 0;
    for (const char* name : kMeshNames) {
        scene::IAnimatedMesh* loaded = scene.getMesh((names.Path() / name).c_str());
        scene::IMesh* mesh = loaded ? loaded->getMesh(0) : nullptr;
        if (!mesh || !SetUpMaterials(driver, *mesh)) {
            std::fprintf(stderr, "peer: %s did not load with all its textures\n", name);
            device->drop();
            return 1;
        }
        meshTriangles += TriangleCount(*mesh);
        const bool sky = std::strcmp(name, "SKY1.x") == 0;
        scene.addMeshSceneNode(mesh, nullptr, -1, sky ? kSkyPosition : kRockPosition);
    }
    AddLights(scene);
    scene::ICameraSceneNode* camera = scene.addCameraSceneNode();
    camera->setFOV(kFieldOfView);
    camera->setAspectRatio(kAspect);
    camera->setNearValue(kNear);
    camera->setFarValue(kFar);
    camera->setUpVector(core::vector3df(0.0f, 1.0f, 0.0f));
    const bench::Clock::time_point loaded = bench::Clock::now();

    bench::FrameTimes frames(options.warmUp, options.frames);
    core::vector3df firstMeasured, last;
    u32 drawnTriangles = 0;
    for (int n = 1; n <= options.frames + 1 && device->run(); ++n) {
        PlaceCamera(*camera, n, record.speed);
        driver.beginScene(true, true, video::SColor(255, 0, 0, 0));
        scene.drawAll();
        if (n > options.frames) {
            const std::vector<std::uint32_t> picture = ReadFrame();
            const std::size_t colours = bench::DistinctColours(picture);
            if (!options.picture.empty())
                bench::WritePpm(options.picture, picture, kWidth, kHeight, true);
            driver.endScene();
            bench::ResultLine result("peer");
            result.Add("frames", long(frames.Count()));
            result.AddFrames(frames.Measure());
            result.Add("startup_ms", bench::Milliseconds(start, frames.First()), 1);
            result.Add("load_ms", bench::Milliseconds(loadStart, loaded), 1);
            result.Add("world_ms", bench::Milliseconds(loadStart, frames.First()), 1);
            result.Add("peak_rss_kib", bench::PeakRssKib());
            result.Add("mesh_triangles", long(meshTriangles));
            result.Add("drawn_triangles", long(drawnTriangles));
            result.Add("distinct_colours", long(colours));
            result.AddPoint("camera_first", firstMeasured.X, firstMeasured.Y, firstMeasured.Z);
            result.AddPoint("camera_last", last.X, last.Y, last.Z);
            result.Print();
            break;
        }
        driver.endScene();
        frames.Shown();
        drawnTriangles = driver.getPrimitiveCountDrawn();
        if (n == options.warmUp + 1)
            firstMeasured = camera->getPosition();
        last = camera->getPosition();
    }
    device->drop();
    return frames.Count() == options.frames ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = ReadOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: bench_peer CITY_DIR [--frames N] [--warm-up N] [--picture FILE.ppm] (warm-up >= "
                             "1, below frames)\n");
        return 2;
    }
    const std::optional<ShippedRecord> record = ReadShippedRecord(options->city);
    if (!record || record->viewMode != 1) {
        std::fprintf(stderr, "peer: %s/default.dat is missing or not view mode 1\n", options->city.c_str());
        return 1;
    }
    const NameDirectory names(options->city);
    if (!names.Ready())
        return 1;
    return Run(*options, *record, names);
}
