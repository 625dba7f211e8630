// The device's state on a NullRenderer: what each setter keeps and reads back within its
// range, and the parts a change marks dirty for a renderer (and a value already in force
// does not).
#include "platform/gfx/device/device.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "kit/device/dirty_state.h"
#include "kit/device/null_device.h"
#include "kit/device/state_records.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"

namespace {

using gfx::Device;
using gfx::DirtyState;
using gfx::Viewport;
using testkit::DiffuseMaterial;
using testkit::DirtyEquals;
using testkit::LightOfType;
using testkit::Moved;
using testkit::SameBytes;

// One fixture type for the suite in every file that shares its name.
using GfxDeviceTest = testkit::RigTest<testkit::NullDevice>;

// ---------------------------------------------------------------------------------------
// State read-back and limits

TEST_F(GfxDeviceTest, RenderAndStageStatesAreKeptWithinTheirRanges)
{
    // A number no renderer knows is kept and read back all the same.
    EXPECT_TRUE(device->SetRenderState(200, 0x1234));
    // Render state numbers run from 0 to 255: 255 is kept and 256 is refused. The getter returns
    // the value itself and has no way to report failure, so a number out of range reads as 0.
    EXPECT_EQ(device->GetRenderState(200), 0x1234u);
    EXPECT_TRUE(device->SetRenderState(255, 7));
    EXPECT_EQ(device->GetRenderState(255), 7u);
    EXPECT_FALSE(device->SetRenderState(256, 1));
    EXPECT_EQ(device->GetRenderState(256), 0u);

    // Stage 7 and type 31 are both the last of their range. The refusals below go one step past a
    // single limit while the other argument stays valid, so each limit is tested by itself.
    EXPECT_TRUE(device->SetTextureStageState(7, 31, 9));
    EXPECT_EQ(device->GetTextureStageState(7, 31), 9u);
    EXPECT_FALSE(device->SetTextureStageState(8, D3DTSS_COLOROP, 1));
    EXPECT_FALSE(device->SetTextureStageState(0, 32, 1));
    EXPECT_EQ(device->GetTextureStageState(8, D3DTSS_COLOROP), 0u);
    // The stage number is checked even when the call would only clear a texture.
    EXPECT_FALSE(device->SetTexture(8, nullptr));
}

TEST_F(GfxDeviceTest, OnlyWorldViewAndProjectionAreTransformSlots)
{
    const D3DMATRIX moved = Moved(4, 5, 6);
    struct Row {
        std::uint32_t slot;
        bool valid;
    };
    // The valid slots do not form one run, so a simple upper bound would not do. Slot 1 lies just
    // below D3DTS_VIEW and 257 just above D3DTS_WORLD; both must be refused by the setter and the
    // getter alike.
    const Row rows[] = {{D3DTS_WORLD, true}, {D3DTS_VIEW, true}, {D3DTS_PROJECTION, true}, {0, false}, {1, false},
                        {16, false},         {257, false}};
    for (const Row& row : rows) {
        D3DMATRIX out {};
        EXPECT_EQ(device->SetTransform(row.slot, moved), row.valid) << "slot " << row.slot;
        EXPECT_EQ(device->GetTransform(row.slot, out), row.valid) << "slot " << row.slot;
        if (row.valid) {
            EXPECT_TRUE(SameBytes(&out, &moved, sizeof out)) << "slot " << row.slot;
        }
    }
}

// A light index has three conditions: never defined, defined but off, and on. SetLight defines
// without switching on, while LightEnable switches on and defines the light first if needed.
TEST_F(GfxDeviceTest, LightsAreReadBackOnlyOnceDefined)
{
    D3DLIGHT8 light {};
    light.Type = D3DLIGHT_POINT;
    light.Range = 50.0f;
    ASSERT_TRUE(device->SetLight(3, light));

    D3DLIGHT8 out {};
    // Starts as true so that the false expected for light 3 must have been written by the getter.
    bool enabled = true;
    // Setting light 3 does not define the indices below it, even if the storage has to grow past
    // them.
    EXPECT_FALSE(device->GetLight(1, out)) << "a gap below a set light was never set";
    EXPECT_FALSE(device->GetLightEnable(1, enabled));
    ASSERT_TRUE(device->GetLight(3, out));
    EXPECT_TRUE(SameBytes(&out, &light, sizeof out));
    ASSERT_TRUE(device->GetLightEnable(3, enabled));
    EXPECT_FALSE(enabled);

    // Enabling a light never set gives it the platform's white light along +z.
    ASSERT_TRUE(device->LightEnable(9, true));
    ASSERT_TRUE(device->GetLight(9, out));
    EXPECT_EQ(out.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(out.Diffuse.r, 1.0f);
    EXPECT_EQ(out.Direction.z, 1.0f);
    ASSERT_TRUE(device->GetLightEnable(9, enabled));
    EXPECT_TRUE(enabled);

    // 4095 is the highest light index. One past it, setting, enabling and reading are all refused,
    // so enabling cannot create a light out of range.
    EXPECT_TRUE(device->SetLight(4095, light));
    EXPECT_FALSE(device->SetLight(4096, light));
    EXPECT_FALSE(device->LightEnable(4096, true));
    EXPECT_FALSE(device->GetLight(4096, out));
}

TEST_F(GfxDeviceTest, ClipPlanesZeroToFive)
{
    const D3DPLANE plane {0, 1, 0, -2};
    EXPECT_TRUE(device->SetClipPlane(5, plane));
    D3DPLANE out {};
    ASSERT_TRUE(device->GetClipPlane(5, out));
    EXPECT_TRUE(SameBytes(&out, &plane, sizeof out));
    // The planes are numbered from 0, so 5 is the last and 6 is refused in both directions.
    EXPECT_FALSE(device->SetClipPlane(6, plane));
    EXPECT_FALSE(device->GetClipPlane(6, out));
}

TEST_F(GfxDeviceTest, ViewportMustLieInsideTheBackBuffer)
{
    struct Row {
        const char* name;
        Viewport viewport;
        bool valid;
    };
    // A NaN compares false with everything. A range test written as "below 0 or above 1 is
    // refused" would let it through, so the check has to accept only what is provably inside the
    // range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The back buffer is 64 x 48. The inner rectangle ends exactly on its edges (10 + 54 = 64, 8 +
    // 40 = 48), while 1 + 64 = 65 is one too many. In 32 bits 0xFFFFFFFF + 2 gives 1 and 10 +
    // 0xFFFFFFF8 gives 2, so a plain sum compared with the size would accept both wrapping rows.
    const Row rows[] = {
        {"whole back buffer", {0, 0, 64, 48, 0.0f, 1.0f}, true},
        {"inner rectangle", {10, 8, 54, 40, 0.25f, 0.75f}, true},
        {"one column too far right", {1, 0, 64, 48, 0.0f, 1.0f}, false},
        {"one row too tall", {0, 0, 64, 49, 0.0f, 1.0f}, false},
        {"X + Width wraps in 32 bits", {0xFFFFFFFFu, 0, 2, 10, 0.0f, 1.0f}, false},
        {"Y + Height wraps in 32 bits", {0, 10, 10, 0xFFFFFFF8u, 0.0f, 1.0f}, false},
        {"depth below 0", {0, 0, 10, 10, -0.5f, 1.0f}, false},
        {"depth above 1", {0, 0, 10, 10, 0.0f, 1.5f}, false},
        {"NaN depth", {0, 0, 10, 10, 0.0f, nan}, false},
    };
    // Put in force before every row, so that each starts from the same place and a refused
    // viewport can be seen to have changed nothing.
    const Viewport before {2, 2, 20, 20, 0.0f, 1.0f};
    for (const Row& row : rows) {
        ASSERT_TRUE(device->SetViewport(before));
        EXPECT_EQ(device->SetViewport(row.viewport), row.valid) << row.name;
        const Viewport& now = device->GetViewport();
        // A refusal must keep the old viewport whole, and a success must store each field as
        // given, without clamping.
        EXPECT_TRUE(SameBytes(&now, row.valid ? &row.viewport : &before, sizeof now)) << row.name;
    }
}

// ---------------------------------------------------------------------------------------
// Dirty tracking

bool IsClean(const DirtyState& dirty)
{
    // A default-constructed DirtyState has no marks, so being equal to it means there is nothing
    // to send.
    return testkit::SameMarks(dirty, DirtyState {});
}

// Setters compare with the value in force before they mark. Such a call still returns true,
// because it is a success that leaves the renderer nothing to do.
TEST_F(GfxDeviceTest, SettingTheValueInForceMarksNothing)
{
    auto texture = device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture);
    // Texture and light are given values first, so that the comparison is also tried on state that
    // differs from a fresh device's.
    device->SetTexture(0, texture.get());
    device->SetLight(0, LightOfType(D3DLIGHT_DIRECTIONAL));
    device->LightEnable(0, true);
    DirtyOfNextDraw();  // takes everything marked so far
    // A draw hands over the pending marks and clears them, so a second draw straight after it
    // finds none.
    EXPECT_TRUE(IsClean(DirtyOfNextDraw())) << "a draw with nothing set in between";

    // Reading through a const reference limits this part to the const getters, so only the setters
    // below could leave marks.
    const Device& state = *device;
    D3DMATRIX world {}, view {}, projection {};
    D3DLIGHT8 light {};
    D3DPLANE plane {};
    state.GetTransform(D3DTS_WORLD, world);
    state.GetTransform(D3DTS_VIEW, view);
    state.GetTransform(D3DTS_PROJECTION, projection);
    state.GetLight(0, light);
    state.GetClipPlane(2, plane);
    EXPECT_TRUE(device->SetRenderState(D3DRS_CULLMODE, state.GetRenderState(D3DRS_CULLMODE)));
    // State 200 has not been set in this test, so this writes back its default.
    EXPECT_TRUE(device->SetRenderState(200, state.GetRenderState(200)));
    EXPECT_TRUE(device->SetTextureStageState(0, D3DTSS_COLOROP, state.GetTextureStageState(0, D3DTSS_COLOROP)));
    EXPECT_TRUE(device->SetTransform(D3DTS_WORLD, world));
    EXPECT_TRUE(device->SetTransform(D3DTS_VIEW, view));
    EXPECT_TRUE(device->SetTransform(D3DTS_PROJECTION, projection));
    EXPECT_TRUE(device->SetLight(0, light));
    EXPECT_TRUE(device->LightEnable(0, true));
    EXPECT_TRUE(device->SetMaterial(state.GetMaterial()));
    EXPECT_TRUE(device->SetTexture(0, texture.get()));
    EXPECT_TRUE(device->SetViewport(state.GetViewport()));
    EXPECT_TRUE(device->SetClipPlane(2, plane));
    // This counts as no change only because kScreenVertexFormat is already the format in force
    // after the draws above.
    EXPECT_TRUE(device->SetVertexShader(kScreenVertexFormat));

    EXPECT_TRUE(DirtyEquals(DirtyOfNextDraw(), DirtyState {}));
}

// Each row makes one change, draws once and compares the full set of marks. An extra mark fails
// just as a missing one does.
TEST_F(GfxDeviceTest, AChangedValueMarksExactlyItsPart)
{
    auto texture = device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture);
    // A row pairs a change to the device with the marks it should cause. The change functions drop
    // the setters' results, so a refused call shows up as a missing mark.
    struct Row {
        const char* name;
        std::function<void(Device&)> change;
        std::function<void(DirtyState&)> mark;
    };
    // All rows run in order on one device with no reset in between, so each must set a value that
    // differs from what the fixture and the earlier rows left. The "light switch" row, for
    // example, turns on the light that "light record" defined. The two texture rows capture the
    // local texture by reference, so it must outlive the table.
    const std::vector<Row> rows = {
        {"render state", [](Device& d) { d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1); },
         [](DirtyState& s) { s.renderStates.set(D3DRS_ALPHABLENDENABLE); }},
        {"unknown render state", [](Device& d) { d.SetRenderState(200, 5); },
         [](DirtyState& s) { s.renderStates.set(200); }},
        {"stage 0 state", [](Device& d) { d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR); },
         [](DirtyState& s) { s.stage0States.set(D3DTSS_MINFILTER); }},
        // Only stage 0 is drawn with.
        {"stage 1 state", [](Device& d) { d.SetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR); },
         [](DirtyState&) {}},
        {"world", [](Device& d) { d.SetTransform(D3DTS_WORLD, Moved(1, 0, 0)); },
         [](DirtyState& s) { s.world = true; }},
        {"view", [](Device& d) { d.SetTransform(D3DTS_VIEW, Moved(0, 1, 0)); }, [](DirtyState& s) { s.view = true; }},
        {"projection", [](Device& d) { d.SetTransform(D3DTS_PROJECTION, Moved(0, 0, 1)); },
         [](DirtyState& s) { s.projection = true; }},
        {"light record", [](Device& d) { d.SetLight(1, LightOfType(D3DLIGHT_POINT)); },
         [](DirtyState& s) { s.lights = true; }},
        {"light switch", [](Device& d) { d.LightEnable(1, true); }, [](DirtyState& s) { s.lights = true; }},
        {"material", [](Device& d) { d.SetMaterial(DiffuseMaterial(0.5f)); }, [](DirtyState& s) { s.material = true; }},
        {"stage 0 texture", [&](Device& d) { d.SetTexture(0, texture.get()); },
         [](DirtyState& s) { s.texture = true; }},
        {"stage 1 texture", [&](Device& d) { d.SetTexture(1, texture.get()); }, [](DirtyState&) {}},
        {"viewport",
         [](Device& d) {
             // Lies inside the 64 x 48 back buffer; a viewport reaching outside would be refused
             // and mark nothing.
             d.SetViewport({0, 0, 32, 32, 0.0f, 1.0f});
         },
         [](DirtyState& s) { s.viewport = true; }},
        {"clip plane 3",
         [](Device& d) {
             d.SetClipPlane(3, {1, 0, 0, 0});
         },
         [](DirtyState& s) { s.clipPlanes.set(3); }},
        {"vertex format", [](Device& d) { d.SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE); },
         [](DirtyState& s) { s.vertexFormat = true; }},
        // Sources travel with each draw, not in the dirty set.
        {"stream source", [](Device& d) { d.SetStreamSource(0, nullptr, 32); }, [](DirtyState&) {}},
    };
    // Clears what is pending from the set-up, which would otherwise be charged to the first row.
    DirtyOfNextDraw();
    for (const Row& row : rows) {
        row.change(*device);
        DirtyState expected;
        row.mark(expected);
        // This draw also clears the marks, so the next row starts with none.
        EXPECT_TRUE(DirtyEquals(DirtyOfNextDraw(), expected)) << row.name;
    }
}

}  // namespace
