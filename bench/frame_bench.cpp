// Frame benchmark: a scene of many small draws with alternating states, drawn through the
// engine as the ride draws. Run on OpenGL (under X) and on the null renderer, whose run
// is the engine's and the device's own cost. Prints frames per second, CPU time per draw
// and the GL calls per draw, and checks that re-setting a state to its value makes no GL call.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_figures.h"
#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/engine/scripted_engine.h"
#include "kit/gl/gl_frame.h"
#include "kit/gl/gl_window.h"
#include "kit/host/require.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/gl/renderer.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

// Two thousand draws a frame put the per-draw cost well above the fixed cost of starting, clearing
// and showing a frame. Keep the count even: the states alternate by parity, so the last draw of
// one frame and the first of the next then differ too.
constexpr int kDraws = 2000;
constexpr int kTrianglesPerDraw = 100;
constexpr int kFrames = 60;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

using gfx::gltest::kLitVertexFormat;
using gfx::gltest::LitVertex;

// Builds one buffer of 300 vertices that all the draws share; the caller owns it.
std::unique_ptr<gfx::VertexBuffer> MakeTriangles(gfx::Device& device)
{
    auto buffer =
        device.CreateVertexBuffer(kTrianglesPerDraw * 3 * sizeof(LitVertex), 0, kLitVertexFormat, D3DPOOL_MANAGED);
    // Lock hands back the write address through this pointer, which is used only until Unlock.
    std::uint8_t* bytes = nullptr;
    buffer->Lock(0, 0, bytes);
    auto* v = reinterpret_cast<LitVertex*>(bytes);
    for (int t = 0; t < kTrianglesPerDraw; ++t) {
        // Lays the triangles on a 10 by 10 grid from -1 to 0.8 on both axes: t = 37 gives column
        // 7, row 3, so x = 0.4 and y = -0.4.
        float x = float(t % 10) * 0.2f - 1.0f, y = float(t / 10) * 0.2f - 1.0f;
        // The corners run clockwise with x to the right and y up, the winding D3DCULL_CCW keeps
        // when seen from negative z, so the culled draws show their triangles as well.
        v[3 * t + 0] = {x, y, 0, 0, 0, -1};
        v[3 * t + 1] = {x, y + 0.15f, 0, 0, 0, -1};
        v[3 * t + 2] = {x + 0.15f, y, 0, 0, 0, -1};
    }
    buffer->Unlock();
    return buffer;
}

// What the draws read, built once so that creating it stays out of the timed frames. A draw picks
// its material by the parity of its index and has a placement of its own.
struct Scene {
    std::unique_ptr<gfx::VertexBuffer> triangles;
    D3DMATERIAL8 materials[2];
    std::vector<D3DMATRIX> placements;
};

Scene MakeScene(gfx::Device& device)
{
    Scene scene;
    scene.triangles = MakeTriangles(device);
    scene.materials[0] = MakeMaterial(200, 40, 40, 0, 0, 0, 0.0f, 0);
    scene.materials[1] = MakeMaterial(40, 200, 40, 0, 0, 0, 0.0f, 128);
    // Fills 40 rows of 50, with x from -12 to 12.5 and y from -10 to 9.5 at depth 30. Draw 1999
    // lands at column 49, row 39.
    for (int i = 0; i < kDraws; ++i)
        scene.placements.push_back(
            gfx::math::MatrixTranslation(float(i % 50) * 0.5f - 12.0f, float(i / 50) * 0.5f - 10.0f, 30.0f));
    return scene;
}

void DrawFrame(cls3dEngine& engine, gfx::Device& device, const Scene& scene)
{
    const D3DMATRIX identity = gfx::math::MatrixIdentity();
    engine.RenderStart(MakeVector2(0, 0), MakeVector2(0, 0));
    engine.RenderClear(kTrue16, MakeColor(30, 30, 60), kTrue16, kFalse16);
    // The format and the stream are set once a frame because the draws share them; only the
    // transform, material and two render states change inside the loop.
    device.SetVertexShader(kLitVertexFormat);
    device.SetStreamSource(0, scene.triangles.get(), sizeof(LitVertex));
    for (int i = 0; i < kDraws; ++i) {
        const int odd = i & 1;
        engine.SetWorldTransform(scene.placements[size_t(i)], identity);
        device.SetMaterial(scene.materials[odd]);
        // Even draws turn blending off and cull; odd ones blend and do not cull. Both values
        // therefore differ from the previous draw's, and skipping unchanged states cannot save
        // these calls.
        device.SetRenderState(D3DRS_ALPHABLENDENABLE, std::uint32_t(odd));
        device.SetRenderState(D3DRS_CULLMODE, odd ? D3DCULL_NONE : D3DCULL_CCW);
        device.DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTrianglesPerDraw);
    }
    engine.RenderEnd();
    engine.RenderShow();
}

struct Figures {
    double framesPerSecond;
    double cpuMicrosPerDraw;
};

// Times kFrames frames by wall clock and by the calling thread's CPU clock. Work done on other
// threads shows only in the frame rate.
Figures Measure(cls3dEngine& engine, gfx::Device& device, const Scene& scene)
{
    // Five untimed frames first, so that first-use costs stay out of the figures.
    for (int f = 0; f < 5; ++f)
        DrawFrame(engine, device, scene);
    auto wallStart = std::chrono::steady_clock::now();
    double cpuStart = bench::ThreadCpuSeconds();
    for (int f = 0; f < kFrames; ++f)
        DrawFrame(engine, device, scene);
    double cpu = bench::ThreadCpuSeconds() - cpuStart;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // The divisor is 60 * 2000 = 120,000 draws, so 0.12 s of CPU time comes out as 1 us per draw.
    return {kFrames / wall, cpu / (kFrames * kDraws) * 1e6};
}

void SetLights(cls3dEngine& engine)
{
    engine.SetLight(
        0, MakeLight(D3DLIGHT_DIRECTIONAL, 1, 1, 1, 0, 0, 0, MakeVector(0, 0, 0), MakeVector(0, 0, 1), 1000, 0, 0, 0));
    engine.SetGlobalLight(MakeColor(40, 40, 40));
}

// The handler covers the whole body, so a failed set-up is printed and main still goes on to the
// OpenGL run.
void RunNull()
try {
    ScriptedEngine scripted(kWidth, kHeight);
    cls3dEngine& engine = scripted.engine;
    scripted.Renderer().keepRecords = false;
    SetLights(engine);
    // Declared after the engine, so the scene's vertex buffer is destroyed before it.
    Scene scene = MakeScene(*Device);
    Figures figures = Measure(engine, *Device, scene);
    std::printf("null renderer: %.1f frames/s, engine + device cost %.3f us per draw (%d draws of %d triangles)\n",
                figures.framesPerSecond, figures.cpuMicrosPerDraw, kDraws, kTrianglesPerDraw);
} catch (const testkit::SetUpFailed& failed) {
    std::printf("null renderer: %s\n", failed.what());
}

void RunGl()
try {
    const gfx::gltest::GlWindow window("frame bench", kWidth, kHeight, false);
    cls3dEngine engine;
    DisplayMode mode {kWidth, kHeight, D3DFMT_X8R8G8B8};
    if (!IsTrue(engine.Initialize(window.Get())) || !IsTrue(engine.SetRes(&mode, 0, kFalse16))) {
        std::printf("OpenGL: engine set-up failed\n");
        return;
    }
    // The cast is unchecked and relies on this set-up having given the device a GlRenderer, whose
    // call counter is needed below.
    auto& renderer = static_cast<gfx::gl::GlRenderer&>(Device->GetRenderer());
    SetLights(engine);
    Scene scene = MakeScene(*Device);
    Figures figures = Measure(engine, *Device, scene);

    std::uint64_t before = renderer.GlCallCount();
    DrawFrame(engine, *Device, scene);
    // The difference spans the whole frame, so its start, clear and show are spread over the
    // draws: 40 such calls would add 0.02 per draw.
    double callsPerDraw = double(renderer.GlCallCount() - before) / kDraws;

    // Setting states to the values in force and drawing again: only the draw's own calls.
    Device->BeginScene();
    // An uncounted draw that lets any state still pending reach GL, so that the next one is a
    // plain repeat.
    Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTrianglesPerDraw);
    // Holds the starting count first, then the difference; resetStates below works the same way.
    std::uint64_t plainDraw = renderer.GlCallCount();
    Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTrianglesPerDraw);
    plainDraw = renderer.GlCallCount() - plainDraw;
    std::uint64_t resetStates = renderer.GlCallCount();
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, Device->GetRenderState(D3DRS_ALPHABLENDENABLE));
    Device->SetRenderState(D3DRS_CULLMODE, Device->GetRenderState(D3DRS_CULLMODE));
    Device->SetMaterial(Device->GetMaterial());
    // The draw belongs inside the count: a state change held back until drawing would show up only
    // here. Equal totals mean that the three settings added nothing.
    Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTrianglesPerDraw);
    resetStates = renderer.GlCallCount() - resetStates;
    Device->EndScene();

    std::printf("OpenGL %dx%d: %.1f frames/s, main-thread CPU %.3f us per draw (ours plus the driver's), "
                "%.1f GL calls per draw with alternating states\n",
                kWidth, kHeight, figures.framesPerSecond, figures.cpuMicrosPerDraw, callsPerDraw);
    std::printf("OpenGL: a plain repeated draw makes %llu GL calls; after re-setting three states to their "
                "values it makes %llu (%s)\n",
                (unsigned long long)plainDraw, (unsigned long long)resetStates,
                plainDraw == resetStates ? "no GL call for an unchanged state" : "REDUNDANT GL CALLS");
    engine.Cleanup();
} catch (const testkit::SetUpFailed& failed) {
    std::printf("OpenGL: %s\n", failed.what());
}

}  // namespace

// Returns 0 even when a set-up fails or redundant calls are found; the outcome is only in the
// printed text.
int main()
{
    RunNull();
    RunGl();
    return 0;
}
