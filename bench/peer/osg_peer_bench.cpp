// The second peer: OpenSceneGraph 3.6 (osgViewer, its .X reader plug-in) drawing the shipped
// city's SKY1.x and _ROCK_H.x along the same camera path as bench/peer/peer_bench.cpp, with
// the ride's projection, lights, ambient and texture sampling, and no face culling. Prints
// the same RESULT line (bench/bench_figures.h) for scripts/run-bench-peer.
//
// Set up as a careful user of OSG would, each choice measured on this machine (15 cores,
// Xvfb, llvmpipe; 900 frames, frames per second, two runs each):
//   - osgUtil::Optimizer with its default passes and its mesh ones (INDEX_MESH,
//     VERTEX_POSTTRANSFORM, VERTEX_PRETRANSFORM): the .X plug-in gives each face its own
//     GL_POLYGON, one draw a face; indexed triangles take 253 against 156 (default passes
//     only) and 124 (no optimizer), for some 40 ms more start-up;
//   - display lists: 253 against 231-236 for vertex buffer objects;
//   - DrawThreadPerContext: as fast as SingleThreaded (252-254) and CullDrawThreadPerContext
//     (237-252), and the quickest to its first frame;
//   - small-feature culling off: on, it culls nothing here and costs (224-238, p99 8-10 ms).
// Held to two cores (taskset -c 0,1, LP_NUM_THREADS=2) the threading models and buffer
// kinds all land within 79-95 frames per second of each other: no better choice there.
// Every one of these draws the picture the Irrlicht peer draws (under 0.1% of pixels apart).
// The options below try the others.
//
//   bench_peer_osg CITY_DIR [--frames N] [--warm-up N] [--picture FILE.ppm]
//                  [--threading single|cull-draw|draw] [--optimizer off|default|mesh]
//                  [--geometry vbo|display-list] [--small-feature on|off]
#include <GL/gl.h>
#include <osg/AlphaFunc>
#include <osg/BlendFunc>
#include <osg/Camera>
#include <osg/Depth>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Light>
#include <osg/LightModel>
#include <osg/LightSource>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/Texture2D>
#include <osg/TriangleFunctor>
#include <osgDB/ReadFile>
#include <osgUtil/Optimizer>
#include <osgUtil/RenderStage>
#include <osgUtil/SceneView>
#include <osgUtil/Statistics>
#include <osgViewer/Renderer>
#include <osgViewer/Viewer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../bench_figures.h"
#include "peer_city.h"

namespace {

using namespace peer;

// How OSG is driven; the defaults are the fastest set-up that draws the same picture.
struct Setup {
    osgViewer::ViewerBase::ThreadingModel threading = osgViewer::ViewerBase::DrawThreadPerContext;
    // Off, osgUtil::Optimizer's default passes, or those and its mesh passes too.
    enum class Optimizer {
        Off,
        Default,
        Mesh
    } optimizer = Optimizer::Mesh;
    bool displayLists = true;
    bool smallFeatureCulling = false;
};
Setup g_setup;

bool TakeSetup(const std::string& name, const char* value)
{
    const std::string v = value;
    if (name == "--threading" && (v == "single" || v == "cull-draw" || v == "draw")) {
        g_setup.threading = v == "single"      ? osgViewer::ViewerBase::SingleThreaded
                            : v == "cull-draw" ? osgViewer::ViewerBase::CullDrawThreadPerContext
                                               : osgViewer::ViewerBase::DrawThreadPerContext;
        return true;
    }
    if (name == "--optimizer" && (v == "off" || v == "default" || v == "mesh")) {
        g_setup.optimizer = v == "off"       ? Setup::Optimizer::Off
                            : v == "default" ? Setup::Optimizer::Default
                                             : Setup::Optimizer::Mesh;
        return true;
    }
    if (name == "--geometry" && (v == "vbo" || v == "display-list")) {
        g_setup.displayLists = v == "display-list";
        return true;
    }
    const bool on = v == "on";
    if (!on && v != "off")
        return false;
    if (name == "--small-feature")
        g_setup.smallFeatureCulling = on;
    else
        return false;
    return true;
}

// The .X plug-in turns a file's left-handed y-up axes into OSG's right-handed z-up ones by
// swapping y and z; the ride's places and camera go the same way.
osg::Vec3 InOsgAxes(const layout::Point& p)
{
    return {p.x, p.z, p.y};
}

struct TriangleCounter {
    unsigned long* count = nullptr;
    void operator()(const osg::Vec3&, const osg::Vec3&, const osg::Vec3&) const { ++*count; }
};

// The texels the ride treats as see-through: pure red, as 16 bits a texel keep it.
bool IsKey(const unsigned char* rgb)
{
    return (rgb[0] >> 3) == 31 && (rgb[1] >> 3) == 0 && (rgb[2] >> 3) == 0;
}

// An RGBA copy of an 8-bit RGB(A)/BGR(A) image with alpha 0 on the key colour and 255
// elsewhere; none for any other layout.
osg::ref_ptr<osg::Image> ColourKeyed(const osg::Image& image)
{
    const GLenum format = image.getPixelFormat();
    const bool bgr = format == GL_BGR || format == GL_BGRA;
    const int channels = format == GL_RGB || format == GL_BGR ? 3 : format == GL_RGBA || format == GL_BGRA ? 4 : 0;
    if (channels == 0 || image.getDataType() != GL_UNSIGNED_BYTE || image.r() != 1)
        return nullptr;
    osg::ref_ptr<osg::Image> keyed = new osg::Image;
    keyed->allocateImage(image.s(), image.t(), 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int t = 0; t < image.t(); ++t) {
        const unsigned char* from = image.data(0, t);
        unsigned char* to = keyed->data(0, t);
        for (int s = 0; s < image.s(); ++s, from += channels, to += 4) {
            const unsigned char rgb[3] = {from[bgr ? 2 : 0], from[1], from[bgr ? 0 : 2]};
            std::memcpy(to, rgb, 3);
            to[3] = IsKey(rgb) ? 0 : 255;
        }
    }
    keyed->setFileName(image.getFileName());
    return keyed;
}

// The ride's materials, as the Irrlicht peer sets them: white ambient, diffuse and emissive
// (the lit colour saturates, so the texture shows as it is), no specular; bilinear sampling
// of one level of 16 bits a texel; "_a" textures blended with pure red see-through, without
// writing depth. Counts the triangles of every geometry on the way; `ok` turns false on a
// geometry without a texture or whose texture would not colour-key.
class MaterialSetter : public osg::NodeVisitor {
public:
    MaterialSetter() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { }

    void apply(osg::Drawable& drawable) override
    {
        osg::Geometry* geometry = drawable.asGeometry();
        if (!geometry)
            return;
        osg::TriangleFunctor<TriangleCounter> counter;
        counter.count = &triangles;
        geometry->accept(counter);
        geometry->setUseDisplayList(g_setup.displayLists);
        geometry->setUseVertexBufferObjects(!g_setup.displayLists);
        geometry->setDataVariance(osg::Object::STATIC);

        osg::StateSet* state = geometry->getOrCreateStateSet();
        auto* texture = dynamic_cast<osg::Texture2D*>(state->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
        if (!texture || !texture->getImage()) {
            ok = false;
            return;
        }
        osg::ref_ptr<osg::Material> material = new osg::Material;
        material->setColorMode(osg::Material::OFF);
        material->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 1, 1));
        material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 1, 1));
        material->setEmission(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 1, 1));
        material->setSpecular(osg::Material::FRONT_AND_BACK, osg::Vec4(0, 0, 0, 1));
        material->setShininess(osg::Material::FRONT_AND_BACK, 0.0f);
        state->setAttributeAndModes(material.get(), osg::StateAttribute::ON);
        state->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);

        texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
        texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
        texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
        texture->setResizeNonPowerOfTwoHint(false);
        texture->setUnRefImageDataAfterApply(true);
        const std::string name = fs::path(texture->getImage()->getFileName()).filename().string();
        if (name.rfind("_a", 0) != 0) {
            texture->setInternalFormat(GL_RGB5);
            return;
        }
        if (keyed.count(texture) == 0) {
            osg::ref_ptr<osg::Image> image = ColourKeyed(*texture->getImage());
            if (!image) {
                ok = false;
                return;
            }
            texture->setImage(image.get());
            texture->setInternalFormat(GL_RGB5_A1);
            keyed.insert(texture);
        }
        state->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
        state->setAttributeAndModes(new osg::AlphaFunc(osg::AlphaFunc::GREATER, 0.0f), osg::StateAttribute::ON);
        state->setAttributeAndModes(new osg::Depth(osg::Depth::LEQUAL, 0.0, 1.0, false), osg::StateAttribute::ON);
        state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    }

    unsigned long triangles = 0;
    bool ok = true;

private:
    std::set<const osg::Texture2D*> keyed;
};

// The ride's two point lights, far off on either side, and its ambient colour.
void AddLights(osg::Group& root)
{
    osg::StateSet* state = root.getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    osg::ref_ptr<osg::LightModel> model = new osg::LightModel;
    model->setAmbientIntensity(osg::Vec4(192 / 255.0f, 192 / 255.0f, 192 / 255.0f, 1.0f));
    state->setAttributeAndModes(model.get(), osg::StateAttribute::ON);
    int number = 0;
    for (const float x : {1200000.0f, -1200000.0f}) {
        osg::ref_ptr<osg::Light> light = new osg::Light(number++);
        light->setPosition(osg::Vec4(InOsgAxes({x, 3000.0f, 1200000.0f}), 1.0f));
        light->setDiffuse(osg::Vec4(196 / 255.0f, 196 / 255.0f, 196 / 255.0f, 1.0f));
        light->setAmbient(light->getDiffuse());
        light->setSpecular(osg::Vec4(0, 0, 0, 1));
        light->setConstantAttenuation(0.0f);
        light->setLinearAttenuation(float(0.15 / 600.0));
        light->setQuadraticAttenuation(0.0f);
        osg::ref_ptr<osg::LightSource> source = new osg::LightSource;
        source->setLight(light.get());
        source->setStateSetModes(*state, osg::StateAttribute::ON);
        root.addChild(source.get());
    }
    // The ride draws depth-equal fragments too.
    state->setAttributeAndModes(new osg::Depth(osg::Depth::LEQUAL), osg::StateAttribute::ON);
}

// Reads the back buffer of the frame it is armed for, before that frame is shown: ARGB
// words, rows bottom up. Runs on whichever thread draws.
struct PictureTaker : osg::Camera::DrawCallback {
    void operator()(osg::RenderInfo&) const override
    {
        if (!armed.exchange(false))
            return;
        pixels.resize(std::size_t(kWidth) * kHeight);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        taken = true;
    }
    mutable std::atomic<bool> armed {false};
    mutable std::atomic<bool> taken {false};
    mutable std::vector<std::uint32_t> pixels;
};

// Triangles the last culled frame sent to draw, from the render stages' statistics.
unsigned long DrawnTriangles(osgViewer::Viewer& viewer)
{
    auto* renderer = dynamic_cast<osgViewer::Renderer*>(viewer.getCamera()->getRenderer());
    unsigned long most = 0;
    for (unsigned i = 0; renderer && i < 2; ++i) {
        osgUtil::SceneView* view = renderer->getSceneView(i);
        if (!view || !view->getRenderStage())
            continue;
        osgUtil::Statistics stats;
        view->getRenderStage()->getStats(stats);
        unsigned long triangles = 0;
        for (const auto& [mode, counts] : stats.getPrimitiveValueMap()) {
            const unsigned long sets = counts.first, vertices = counts.second;
            switch (mode) {
            case GL_TRIANGLES:
                triangles += vertices / 3;
                break;
            case GL_QUADS:
                triangles += vertices / 2;
                break;
            case GL_TRIANGLE_STRIP:
            case GL_TRIANGLE_FAN:
            case GL_POLYGON:
            case GL_QUAD_STRIP:
                triangles += vertices > 2 * sets ? vertices - 2 * sets : 0;
                break;
            default:
                break;
            }
        }
        most = std::max(most, triangles);
    }
    return most;
}

osg::ref_ptr<osg::GraphicsContext> CreateWindow()
{
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY();
    traits->x = 0;
    traits->y = 0;
    traits->width = kWidth;
    traits->height = kHeight;
    traits->windowName = "peer bench osg";
    traits->windowDecoration = true;
    traits->doubleBuffer = true;
    traits->red = traits->green = traits->blue = 8;
    traits->alpha = 0;
    traits->depth = 24;
    traits->stencil = 0;
    traits->samples = 0;
    traits->vsync = false;
    return osg::GraphicsContext::createGraphicsContext(traits.get());
}

void PlaceCamera(osg::Camera& camera, int frame, float speed)
{
    const Camera at = CameraAt(frame, speed);
    camera.setViewMatrixAsLookAt(InOsgAxes(at.eye), InOsgAxes(at.target), osg::Vec3(0, 0, 1));
}

// Where the camera's view matrix puts the eye, back in the ride's axes.
layout::Point EyeOf(const osg::Camera& camera)
{
    osg::Vec3 eye, centre, up;
    camera.getViewMatrixAsLookAt(eye, centre, up);
    return {eye.x(), eye.z(), eye.y()};
}

int Run(const Options& options, const ShippedRecord& record, const NameDirectory& names)
{
    const bench::Clock::time_point start = bench::Clock::now();
    osg::ref_ptr<osg::GraphicsContext> window = CreateWindow();
    if (!window) {
        std::fprintf(stderr, "peer osg: no OpenGL window\n");
        return 1;
    }
    osgViewer::Viewer viewer;
    viewer.setThreadingModel(g_setup.threading);
    viewer.setLightingMode(osg::View::NO_LIGHT);
    viewer.setKeyEventSetsDone(0);
    osg::Camera& camera = *viewer.getCamera();
    camera.setGraphicsContext(window.get());
    camera.setViewport(0, 0, kWidth, kHeight);
    camera.setProjectionResizePolicy(osg::Camera::FIXED);
    camera.setProjectionMatrixAsPerspective(osg::RadiansToDegrees(double(kFieldOfView)), kAspect, kNear, kFar);
    camera.setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    camera.setClearColor(osg::Vec4(0, 0, 0, 1));
    camera.setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    osg::CullSettings::CullingMode culling = camera.getCullingMode();
    if (!g_setup.smallFeatureCulling)
        culling &= ~osg::CullSettings::SMALL_FEATURE_CULLING;
    camera.setCullingMode(culling);
    osg::ref_ptr<PictureTaker> picture = new PictureTaker;
    camera.setFinalDrawCallback(picture.get());

    const bench::Clock::time_point loadStart = bench::Clock::now();
    osg::ref_ptr<osg::Group> root = new osg::Group;
    unsigned long meshTriangles = 0;
    for (const char* name : kMeshNames) {
        osg::ref_ptr<osg::Node> mesh = osgDB::readRefNodeFile((names.Path() / name).string());
        MaterialSetter setter;
        if (mesh)
            mesh->accept(setter);
        if (!mesh || !setter.ok) {
            std::fprintf(stderr, "peer osg: %s did not load with all its textures\n", name);
            return 1;
        }
        meshTriangles += setter.triangles;
        const bool sky = std::strcmp(name, kSkyMesh) == 0;
        osg::ref_ptr<osg::MatrixTransform> place =
            new osg::MatrixTransform(osg::Matrix::translate(InOsgAxes(sky ? kSkyPosition : kRockPosition)));
        place->setDataVariance(osg::Object::STATIC);
        place->addChild(mesh.get());
        root->addChild(place.get());
    }
    AddLights(*root);
    if (g_setup.optimizer != Setup::Optimizer::Off) {
        unsigned passes = osgUtil::Optimizer::DEFAULT_OPTIMIZATIONS;
        if (g_setup.optimizer == Setup::Optimizer::Mesh)
            passes |= osgUtil::Optimizer::INDEX_MESH | osgUtil::Optimizer::VERTEX_POSTTRANSFORM |
                      osgUtil::Optimizer::VERTEX_PRETRANSFORM;
        osgUtil::Optimizer().optimize(root.get(), passes);
    }
    viewer.setSceneData(root.get());
    viewer.realize();
    if (!viewer.isRealized()) {
        std::fprintf(stderr, "peer osg: the viewer did not start\n");
        return 1;
    }
    const bench::Clock::time_point loaded = bench::Clock::now();

    bench::FrameTimes frames(options.warmUp, options.frames);
    layout::Point firstMeasured, last;
    for (int n = 1; n <= options.frames && !viewer.done(); ++n) {
        PlaceCamera(camera, n, record.speed);
        viewer.frame();
        frames.Shown();
        if (n == options.warmUp + 1)
            firstMeasured = EyeOf(camera);
        last = EyeOf(camera);
    }
    // The picture: the last measured frame drawn again, as the Irrlicht peer takes it.
    PlaceCamera(camera, options.frames, record.speed);
    picture->armed = true;
    viewer.frame();
    viewer.stopThreading();
    const unsigned long drawnTriangles = DrawnTriangles(viewer);
    if (!picture->taken) {
        std::fprintf(stderr, "peer osg: the last frame was not read\n");
        return 1;
    }
    if (!options.picture.empty())
        bench::WritePpm(options.picture, picture->pixels, kWidth, kHeight, true);

    bench::ResultLine result("osg");
    result.Add("frames", long(frames.Count()));
    result.AddFrames(frames.Measure());
    result.Add("startup_ms", bench::Milliseconds(start, frames.First()), 1);
    result.Add("load_ms", bench::Milliseconds(loadStart, loaded), 1);
    result.Add("world_ms", bench::Milliseconds(loadStart, frames.First()), 1);
    result.Add("peak_rss_kib", bench::PeakRssKib());
    result.Add("mesh_triangles", long(meshTriangles));
    result.Add("drawn_triangles", long(drawnTriangles));
    result.Add("distinct_colours", long(bench::DistinctColours(picture->pixels)));
    result.AddPoint("camera_first", firstMeasured.x, firstMeasured.y, firstMeasured.z);
    result.AddPoint("camera_last", last.x, last.y, last.z);
    result.Print();
    return frames.Count() == options.frames ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = ReadOptions(argc, argv, TakeSetup);
    if (!options) {
        std::fprintf(stderr, "usage: bench_peer_osg CITY_DIR [--frames N] [--warm-up N] [--picture FILE.ppm] "
                             "[--threading single|cull-draw|draw] [--optimizer off|default|mesh] [--geometry "
                             "vbo|display-list] [--small-feature on|off] (warm-up >= 1, below frames)\n");
        return 2;
    }
    const std::optional<ShippedRecord> record = ReadShippedRecord(options->city);
    if (!record || record->viewMode != 1) {
        std::fprintf(stderr, "peer osg: %s/default.dat is missing or not view mode 1\n", options->city.c_str());
        return 1;
    }
    const NameDirectory names(options->city);
    if (!names.Ready())
        return 1;
    return Run(*options, *record, names);
}
