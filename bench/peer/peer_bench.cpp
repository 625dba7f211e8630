// The peer: a general-purpose engine (Irrlicht 1.8, OpenGL driver) drawing the shipped
// city's SKY1.x and _ROCK_H.x along the camera path of the ride benchmark's straight ride
// (bench/ride_bench.cpp --peer-path), set up as a careful user would: static meshes in GPU
// buffers, the ride's two lights and ambient, no face culling, the ride's projection and
// texture sampling. Prints one RESULT line (bench/bench_figures.h) for scripts/run-bench-peer.
//
//   bench_peer CITY_DIR [--frames N] [--warm-up N] [--picture FILE.ppm]
#include <GL/gl.h>
#include <irrlicht/irrlicht.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../bench_figures.h"
#include "peer_city.h"

namespace {

using namespace irr;
using namespace peer;

const core::vector3df kSkyAt(kSkyPosition.x, kSkyPosition.y, kSkyPosition.z);
const core::vector3df kRockAt(kRockPosition.x, kRockPosition.y, kRockPosition.z);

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

void PlaceCamera(scene::ICameraSceneNode& camera, int frame, float speed)
{
    const Camera at = CameraAt(frame, speed);
    camera.setPosition(core::vector3df(at.eye.x, at.eye.y, at.eye.z));
    camera.setTarget(core::vector3df(at.target.x, at.target.y, at.target.z));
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
        const bool sky = std::strcmp(name, kSkyMesh) == 0;
        scene.addMeshSceneNode(mesh, nullptr, -1, sky ? kSkyAt : kRockAt);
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
        // The picture frame after the measured ones draws the last of them again: the frame
        // whose picture the ride bench takes.
        PlaceCamera(*camera, std::min(n, options.frames), record.speed);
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
