// The device's frames on a NullRenderer: loss and reset, scenes, clears, the checks that
// keep every draw inside its buffers, dirty marks kept for the next draw that goes
// through, and what resources it refuses to make.
#include "platform/gfx/device/device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "kit/device/null_device.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"

namespace {

using gfx::Device;
using gfx::DirtyState;
using gfx::PresentParameters;
using testkit::DirtyEquals;
using testkit::kTriangle;
using testkit::MakeParameters;

// One fixture type for the suite in every file that shares its name.
using GfxDeviceTest = testkit::RigTest<testkit::NullDevice>;

// ---------------------------------------------------------------------------------------
// Dirty marks across frames

TEST_F(GfxDeviceTest, ChangesWaitThroughClearsAndFailedDrawsForTheNextDraw)
{
    // The result is thrown away: this draw takes the marks already pending, so the comparison at
    // the end sees only the two states changed below.
    DirtyOfNextDraw();
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET, 0, 1.0f, 0));
    ASSERT_TRUE(device->BeginScene());
    // The scene is open, but no stream is bound, so the draw is refused. The fog mark must outlive
    // both this refusal and the clear before it.
    EXPECT_FALSE(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)) << "no stream source";
    // Set after the refused draw, so the next good draw has to carry marks from both sides of it,
    // not just the newest.
    device->SetRenderState(D3DRS_ZBIAS, 5);
    ASSERT_TRUE(device->EndScene());

    DirtyState expected;
    expected.renderStates.set(D3DRS_FOGENABLE);
    expected.renderStates.set(D3DRS_ZBIAS);
    EXPECT_TRUE(DirtyEquals(DirtyOfNextDraw(), expected));
}

// ---------------------------------------------------------------------------------------
// Loss and reset

TEST_F(GfxDeviceTest, LossCycleFromLostToNotResetToOk)
{
    ASSERT_TRUE(device->BeginScene());  // a scene open when the window goes away
    renderer->presentable = false;
    // This query both reports the loss and comes first here, before any frame call could have
    // noticed the hidden window.
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceLost);
    EXPECT_FALSE(device->Present());
    // A scene opened before the loss can still be closed. With none open any more, the BeginScene
    // that follows can only be refused because of the loss.
    EXPECT_TRUE(device->EndScene());
    EXPECT_FALSE(device->BeginScene());
    EXPECT_TRUE(device->SetRenderState(D3DRS_LIGHTING, 0)) << "state setters work while lost";

    renderer->presentable = true;
    // Being presentable again is not enough to recover: the level moves from lost to not reset,
    // and only a successful Reset brings it to Ok.
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
    EXPECT_FALSE(device->BeginScene()) << "back on screen but not reset yet";
    EXPECT_FALSE(device->Clear(D3DCLEAR_TARGET, 0, 1.0f, 0));

    ASSERT_TRUE(device->Reset(MakeParameters()));
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::Ok);
    EXPECT_TRUE(device->BeginScene());
    EXPECT_TRUE(device->EndScene());
    EXPECT_TRUE(device->Present());
    // Of the two Present calls only the one after the reset counts; the one made while lost never
    // got as far as the renderer's counter.
    EXPECT_EQ(renderer->presentCount, 1u);
}

// Nothing asks for the cooperative level while the window is hidden, so BeginScene has to record
// the loss itself. If it merely failed, the level would read Ok once the window is back, and the
// loss would go unseen.
TEST_F(GfxDeviceTest, LossNoticedAtTheFrameEdgesWithoutAskingFirst)
{
    renderer->presentable = false;
    EXPECT_FALSE(device->BeginScene());
    renderer->presentable = true;
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
}

TEST_F(GfxDeviceTest, ForcedLossBlocksEveryFrameCallUntilReset)
{
    // The vertex format and the open scene give the later draw what it needs, so the forced loss
    // is what stops it.
    device->SetVertexShader(kScreenVertexFormat);
    ASSERT_TRUE(device->BeginScene());
    device->ForceLoss();
    // The window stayed presentable throughout, so a forced loss goes straight to not reset and
    // skips the lost stage.
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
    EXPECT_FALSE(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(ScreenVertex)));
    EXPECT_FALSE(device->Clear(D3DCLEAR_TARGET, 0, 1.0f, 0));
    EXPECT_FALSE(device->Present());
    // The return values alone could hide a call that was forwarded and then reported as failed;
    // the renderer's own records show that nothing was passed on.
    EXPECT_EQ(renderer->drawCount, 0u);
    EXPECT_TRUE(renderer->clears.empty());
}

TEST_F(GfxDeviceTest, FailedResetKeepsTheDeviceLostAndTheResourcesIntact)
{
    auto texture = device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture);
    gfx::LockedRect locked;
    ASSERT_TRUE(texture->LockRect(0, locked));
    // Byte 5 lies in the second 4-byte pixel of the top row. It serves as a marker to look for
    // after the failed reset and again after the good one.
    static_cast<std::uint8_t*>(locked.pBits)[5] = 0xAB;
    ASSERT_TRUE(texture->UnlockRect(0));
    // Read after the unlock, so the write above is already counted and any later difference would
    // come from the loss or the failed reset.
    const std::uint64_t version = texture->Version();
    // A value other than the default D3DBLEND_ONE, so that a return to the default after the
    // successful reset can be seen.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);

    device->ForceLoss();
    // The renderer now refuses one width only: the reset to 1024 × 768 fails inside it, while the
    // later one to 800 × 600 goes through without changing this hook.
    renderer->resetAccepts = [](const PresentParameters& p) { return p.BackBufferWidth != 1024; };
    EXPECT_FALSE(device->Reset(MakeParameters(1024, 768)));
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
    EXPECT_FALSE(device->BeginScene());
    EXPECT_EQ(device->Parameters(), MakeParameters()) << "the last good parameters stay";
    EXPECT_EQ(texture->LevelBytes(0)[5], 0xAB);
    EXPECT_EQ(texture->Version(), version);

    ASSERT_TRUE(device->Reset(MakeParameters(800, 600)));
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::Ok);
    // A successful reset puts render states back to their defaults, while the managed texture
    // below keeps its bytes. Callers must set their states again but need not refill such
    // textures.
    EXPECT_EQ(device->GetRenderState(D3DRS_SRCBLEND), D3DBLEND_ONE);
    EXPECT_EQ(texture->LevelBytes(0)[5], 0xAB);
}

TEST_F(GfxDeviceTest, ResetWhileTheWindowCannotPresentFailsWithoutTryingTheRenderer)
{
    renderer->presentable = false;
    // Kept for comparison, because the test is about no further attempt being made, whatever
    // number setting up the device has left here.
    const std::uint32_t resets = renderer->resetCount;
    EXPECT_FALSE(device->Reset(MakeParameters()));
    EXPECT_EQ(renderer->resetCount, resets);
    renderer->presentable = true;
    // Reset was the only device call made while the window was hidden, so it must have noted the
    // loss before giving up.
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
}

TEST_F(GfxDeviceTest, ScenesDoNotNest)
{
    EXPECT_FALSE(device->EndScene());
    EXPECT_TRUE(device->BeginScene());
    // The refused BeginScene must leave the open scene as it was and add no level: one EndScene
    // closes it, and a second one finds nothing to close.
    EXPECT_FALSE(device->BeginScene());
    EXPECT_TRUE(device->EndScene());
    EXPECT_FALSE(device->EndScene());
}

// ---------------------------------------------------------------------------------------
// Clears

TEST_F(GfxDeviceTest, ClearFlagsMustMatchTheDepthBuffer)
{
    // For each row, `valid` is both the result expected from Clear and whether one clear reaches
    // the renderer.
    struct Row {
        const char* name;
        PresentParameters parameters;
        std::uint32_t flags;
        bool valid;
    };
    // The flags are target 1, depth 2 and stencil 4, so 7 asks for all three and 8 lies outside
    // them. D24S8 and D15S1 have stencil bits; D16 has depth alone.
    const Row rows[] = {
        {"target, depth and stencil with D24S8", MakeParameters(64, 48, true, D3DFMT_D24S8), 7, true},
        {"stencil of D15S1", MakeParameters(64, 48, true, D3DFMT_D15S1), D3DCLEAR_STENCIL, true},
        {"stencil of D16", MakeParameters(64, 48, true, D3DFMT_D16), D3DCLEAR_STENCIL, false},
        {"depth of D16", MakeParameters(64, 48, true, D3DFMT_D16), D3DCLEAR_ZBUFFER, true},
        {"depth without a depth buffer", MakeParameters(64, 48, false), D3DCLEAR_ZBUFFER, false},
        {"target without a depth buffer", MakeParameters(64, 48, false), D3DCLEAR_TARGET, true},
        {"an unknown flag", MakeParameters(), D3DCLEAR_TARGET | 8, false},
    };
    for (const Row& row : rows) {
        // The check on recorded clears is an absolute count, not a difference, so each row relies
        // on Make starting it with an empty record.
        Make(row.parameters);
        EXPECT_EQ(device->Clear(row.flags, 0, 1.0f, 1), row.valid) << row.name;
        EXPECT_EQ(renderer->clears.size(), row.valid ? 1u : 0u) << row.name;
    }
}

// Zero flags are a valid request that does nothing: the call succeeds, yet no empty clear is sent
// on to the renderer.
TEST_F(GfxDeviceTest, ClearWithNoFlagsClearsNothing)
{
    EXPECT_TRUE(device->Clear(0, 0xFFFF0000, 1.0f, 0));
    EXPECT_TRUE(renderer->clears.empty());
}

// ---------------------------------------------------------------------------------------
// Draw checks

class GfxDeviceDrawTest : public GfxDeviceTest {
protected:
    // The limit that the draw rows are measured against: vertices 0 to 9 exist, and a range may
    // end at 10 but not at 11.
    static constexpr std::uint32_t kVertexCount = 10;
    static constexpr std::uint32_t kStride = sizeof(ScreenVertex);

    // Leaves stream 0 and the 16-bit indices bound and a scene open, so a refused draw in a test
    // fails for the reason its row names. The base SetUp runs first because the buffers are made
    // from its device.
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        vertices = device->CreateVertexBuffer(kVertexCount * kStride, 0, kScreenVertexFormat, D3DPOOL_MANAGED);
        indices16 = device->CreateIndexBuffer(sizeof kIndices16, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
        indices32 = device->CreateIndexBuffer(sizeof kIndices32, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED);
        ASSERT_TRUE(vertices && indices16 && indices32);
        // Index buffers need real contents because the draw checks read the index values. The
        // vertex buffer stays unfilled: these tests depend on its length, not on what it holds.
        Fill(*indices16, kIndices16, sizeof kIndices16);
        Fill(*indices32, kIndices32, sizeof kIndices32);
        ASSERT_TRUE(device->SetStreamSource(0, vertices.get(), kStride));
        ASSERT_TRUE(device->SetIndices(indices16.get(), 0));
        ASSERT_TRUE(device->BeginScene());
    }

    // Writes `size` bytes from the start of the buffer, so `size` must not exceed its length. A
    // failed Lock leaves the function at the assertion, before memcpy could write through the null
    // pointer.
    static void Fill(gfx::Buffer& buffer, const void* data, std::size_t size)
    {
        std::uint8_t* bytes = nullptr;
        ASSERT_TRUE(buffer.Lock(0, 0, bytes));
        std::memcpy(bytes, data, size);
        ASSERT_TRUE(buffer.Unlock());
    }

    // Four triangles over vertices 0..9; the last two reach only vertices 4..9.
    static constexpr std::uint16_t kIndices16[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 7, 8, 9};
    // The first triangle is in range; the second, from index 3, ends in the largest 32-bit value.
    static constexpr std::uint32_t kIndices32[6] = {0, 1, 2, 3, 4, 0xFFFFFFFFu};

    // The fixture owns the buffers and the device is handed plain pointers, so they have to live
    // for as long as they are bound.
    std::unique_ptr<gfx::VertexBuffer> vertices;
    std::unique_ptr<gfx::IndexBuffer> indices16;
    std::unique_ptr<gfx::IndexBuffer> indices32;
    // Zeroed vertices in ordinary memory for the draws that take a pointer instead of a bound
    // buffer.
    ScreenVertex userVertices[kVertexCount] {};
};

// `reachesRenderer` is checked twice, against the draw's return value and against the change in
// the renderer's draw count.
struct DrawRow {
    const char* name;
    std::function<bool(Device&)> draw;
    bool reachesRenderer;
};

// For n primitives a list needs 3n vertices, a strip or fan n + 2, a line list 2n, a line strip n
// + 1 and points n. That number plus the start vertex must not exceed 10.
TEST_F(GfxDeviceDrawTest, BufferDrawsStayInsideTheVertexBuffer)
{
    // Three listed triangles from vertex 1 end at 1 + 9 = 10 and fit; from vertex 2 they end at
    // 11. In 32 bits, 3 × 0x55555556 becomes 2 and 0xFFFFFFF6 + 10 becomes 0, which would both
    // look small enough. Valid primitive types run from 1 to 6, so 0 and 7 sit just outside.
    const std::vector<DrawRow> rows = {
        // Exactly to the end, and one vertex beyond, for each way of counting vertices.
        {"list to the last vertex", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLELIST, 1, 3); }, true},
        {"list one vertex beyond", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLELIST, 2, 3); }, false},
        {"strip to the end", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 8); }, true},
        {"strip one beyond", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 9); }, false},
        {"fan one beyond", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLEFAN, 1, 8); }, false},
        {"line strip to the end", [](Device& d) { return d.DrawPrimitive(D3DPT_LINESTRIP, 0, 9); }, true},
        {"line strip one beyond", [](Device& d) { return d.DrawPrimitive(D3DPT_LINESTRIP, 0, 10); }, false},
        {"line list to the end", [](Device& d) { return d.DrawPrimitive(D3DPT_LINELIST, 0, 5); }, true},
        {"line list one beyond", [](Device& d) { return d.DrawPrimitive(D3DPT_LINELIST, 1, 5); }, false},
        {"points to the end", [](Device& d) { return d.DrawPrimitive(D3DPT_POINTLIST, 9, 1); }, true},
        {"points from the end", [](Device& d) { return d.DrawPrimitive(D3DPT_POINTLIST, 10, 1); }, false},
        // Counts whose 32-bit arithmetic would wrap around to something small.
        {"3 × count wraps to 2", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0x55555556u); }, false},
        {"start + count wraps to 0", [](Device& d) { return d.DrawPrimitive(D3DPT_POINTLIST, 0xFFFFFFF6u, 10); },
         false},
        {"start at the top", [](Device& d) { return d.DrawPrimitive(D3DPT_POINTLIST, 0xFFFFFFFFu, 1); }, false},
        // What is drawn at all.
        {"no primitives", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0); }, false},
        {"primitive type 0", [](Device& d) { return d.DrawPrimitive(0, 0, 1); }, false},
        {"primitive type 7", [](Device& d) { return d.DrawPrimitive(7, 0, 1); }, false},
    };
    for (const DrawRow& row : rows) {
        // Taken anew for each row, since the count keeps growing over the draws that went through
        // before.
        const std::uint64_t before = renderer->drawCount;
        EXPECT_EQ(row.draw(*device), row.reachesRenderer) << row.name;
        EXPECT_EQ(renderer->drawCount - before, row.reachesRenderer ? 1u : 0u) << row.name;
    }
}

TEST_F(GfxDeviceDrawTest, IndexedDrawsStayInsideBothBuffers)
{
    // The numbers after the type are lowest index, vertex count, first index and primitive count.
    // Four triangles from index 1 need 1 + 12 = 13 of the 12 indices. Vertices 1 + 10 = 11 pass
    // the buffer's end. A range of 0 to 4 is too small for the last two triangles, which reach 9,
    // and one of 1 to 9 misses index 0 in the first.
    const std::vector<DrawRow> rows = {
        {"all four triangles", [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0, 4); }, true},
        {"one index beyond the buffer",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 1, 4); }, false},
        {"vertex range beyond the buffer",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 11, 0, 4); }, false},
        {"shifted vertex range beyond the buffer",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 10, 6, 2); }, false},
        {"the last two triangles in their own range",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 6, 6, 2); }, true},
        {"an index above the range given",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 5, 6, 2); }, false},
        {"an index below the range given",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 9, 0, 1); }, false},
        {"no vertices", [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 0, 1); }, false},
        {"3 × count wraps to 2",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0, 0x55555556u); }, false},
        {"start index wraps",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0xFFFFFFFFu, 1); }, false},
        {"minIndex + numVertices wraps",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0xFFFFFFFFu, 2, 0, 1); }, false},
    };
    for (const DrawRow& row : rows) {
        const std::uint64_t before = renderer->drawCount;
        EXPECT_EQ(row.draw(*device), row.reachesRenderer) << row.name;
        EXPECT_EQ(renderer->drawCount - before, row.reachesRenderer ? 1u : 0u) << row.name;
    }
}

TEST_F(GfxDeviceDrawTest, BaseVertexIndexCountsAgainstTheVertexBuffer)
{
    // With a base of 1, a range of ten vertices ends at 1 + 10 = 11 and is refused, while nine end
    // exactly at 10. The two triangles then drawn use indices 0 to 3, well inside those nine.
    ASSERT_TRUE(device->SetIndices(indices16.get(), 1));
    EXPECT_FALSE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0, 4));
    EXPECT_TRUE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 9, 0, 2));
    // The refused draw leaves no record, so the accepted one is first. The assertion also guards
    // the element access below.
    ASSERT_EQ(renderer->draws.size(), 1u);
    const gfx::DrawCall& call = renderer->draws[0].call;
    EXPECT_EQ(call.vertexBuffer, vertices.get());
    EXPECT_EQ(call.indexBuffer, indices16.get());
    EXPECT_EQ(call.indexFormat, D3DFMT_INDEX16);
    // The base is handed on as its own value and not added into the range, so the vertex count
    // stays the 9 that the caller gave.
    EXPECT_EQ(call.baseVertexIndex, 1u);
    EXPECT_EQ(call.numVertices, 9u);
    EXPECT_EQ(call.stride, kStride);
    EXPECT_EQ(call.vertexFormat, kScreenVertexFormat);
}

TEST_F(GfxDeviceDrawTest, ThirtyTwoBitIndicesAreCheckedInFull)
{
    // Replaces the 16-bit buffer bound in SetUp. Both draws declare the same ten vertices and
    // differ only in their first index, so the index values decide the outcome.
    ASSERT_TRUE(device->SetIndices(indices32.get(), 0));
    EXPECT_TRUE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0, 1));
    // 0xFFFFFFFF would pass a check made on 16 bits or on index + 1.
    EXPECT_FALSE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 3, 1));
}

TEST_F(GfxDeviceDrawTest, DrawsNeedSourcesAFormatAndAScene)
{
    // A local pointer that the lambdas can capture by value; a member array could only be reached
    // by capturing `this`.
    const ScreenVertex* user = userVertices;
    // Rows that change a binding join the setter and the draw with &&, so a refusal by either
    // gives false, and the draw count shows that nothing got through. 3 × 0x60000000 is
    // 0x120000000 vertices, more than 32 bits hold. The last row is the working case: a strip of
    // two triangles, four vertices.
    const std::vector<DrawRow> rows = {
        {"no stream source",
         [](Device& d) { return d.SetStreamSource(0, nullptr, kStride) && d.DrawPrimitive(D3DPT_POINTLIST, 0, 1); },
         false},
        {"stride 0",
         [this](Device& d) {
             return d.SetStreamSource(0, vertices.get(), 0) && d.DrawPrimitive(D3DPT_POINTLIST, 0, 1);
         },
         false},
        {"stride shorter than a vertex",
         [this](Device& d) {
             // A single point from vertex 0 lies well within the buffer, so the stride, four bytes
             // short of a whole vertex, is what is wrong here.
             return d.SetStreamSource(0, vertices.get(), kStride - 4) && d.DrawPrimitive(D3DPT_POINTLIST, 0, 1);
         },
         false},
        {"no index buffer",
         [](Device& d) { return d.SetIndices(nullptr, 0) && d.DrawIndexedPrimitive(D3DPT_POINTLIST, 0, 1, 0, 1); },
         false},
        {"no vertex format",
         [user](Device& d) { return d.SetVertexShader(0) && d.DrawPrimitiveUP(D3DPT_POINTLIST, 1, user, kStride); },
         false},
        {"a format without a position",
         [user](Device& d) {
             // This format has a colour but no position bits, so it is not zero and still gives
             // nothing to place a vertex by.
             return d.SetVertexShader(D3DFVF_DIFFUSE) && d.DrawPrimitiveUP(D3DPT_POINTLIST, 1, user, kStride);
         },
         false},
        {"no user vertices", [](Device& d) { return d.DrawPrimitiveUP(D3DPT_POINTLIST, 1, nullptr, kStride); }, false},
        {"user vertices, stride 0", [user](Device& d) { return d.DrawPrimitiveUP(D3DPT_POINTLIST, 1, user, 0); },
         false},
        {"user vertices beyond 32 bits",
         [user](Device& d) { return d.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0x60000000u, user, kStride); }, false},
        {"user vertices", [user](Device& d) { return d.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, user, kStride); }, true},
    };
    for (const DrawRow& row : rows) {
        // Rows unbind buffers and change the format, so all three bindings are restored before
        // each one. Otherwise the final row, which must succeed, would inherit the format without
        // a position.
        device->SetVertexShader(kScreenVertexFormat);
        device->SetStreamSource(0, vertices.get(), kStride);
        device->SetIndices(indices16.get(), 0);
        const std::uint64_t before = renderer->drawCount;
        EXPECT_EQ(row.draw(*device), row.reachesRenderer) << row.name;
        EXPECT_EQ(renderer->drawCount - before, row.reachesRenderer ? 1u : 0u) << row.name;
    }
}

TEST_F(GfxDeviceDrawTest, UserIndicesStayWithinTheVerticesGiven)
{
    const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // 70000 does not fit in 16 bits and is far beyond the ten vertices declared, so the wide
    // indices must be read at full width and refused.
    const std::uint32_t wide[3] = {0, 1, 70000};
    // The highest index is 3, so four vertices are just enough. The next call changes only that
    // number to three and must fail.
    EXPECT_TRUE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, userVertices, kStride));
    EXPECT_FALSE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 2, indices, D3DFMT_INDEX16, userVertices, kStride))
        << "index 3 with three vertices";
    EXPECT_FALSE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 10, 1, wide, D3DFMT_INDEX32, userVertices, kStride));
    EXPECT_FALSE(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, 0, userVertices, kStride))
        << "no index format";
    EXPECT_FALSE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, nullptr, D3DFMT_INDEX16, userVertices, kStride));
    EXPECT_FALSE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, nullptr, kStride));
    // Only the first call went through; the five refused ones left neither a count nor a record.
    EXPECT_EQ(renderer->drawCount, 1u);
    ASSERT_EQ(renderer->draws.size(), 1u);
    // Compares addresses, not contents: the renderer is given the caller's own index array, which
    // therefore has to stay alive during the draw.
    EXPECT_EQ(renderer->draws[0].call.userIndices, indices);
    EXPECT_EQ(renderer->draws[0].call.numVertices, 4u);
}

TEST_F(GfxDeviceDrawTest, NoDrawOutsideAScene)
{
    // Closes the scene that SetUp opened. The four draws below use ranges that fit their buffers
    // and arrays, so the missing scene is the reason they are refused.
    ASSERT_TRUE(device->EndScene());
    const std::uint16_t indices[3] = {0, 1, 2};
    EXPECT_FALSE(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    EXPECT_FALSE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0, 1));
    EXPECT_FALSE(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, userVertices, kStride));
    EXPECT_FALSE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, userVertices, kStride));
    EXPECT_EQ(renderer->drawCount, 0u);
}

// ---------------------------------------------------------------------------------------
// Resource creation

TEST_F(GfxDeviceTest, ImpossibleResourcesAreNotMade)
{
    // Each refused call has one thing wrong: a 24-bit or unknown texture format, a zero size, a
    // pool number that does not exist, or a depth format for indices. The result is an empty
    // pointer, which callers have to test.
    EXPECT_FALSE(device->CreateTexture(16, 16, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED));
    EXPECT_FALSE(device->CreateTexture(16, 16, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED));
    EXPECT_FALSE(device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
    EXPECT_FALSE(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, 7));
    EXPECT_FALSE(device->CreateVertexBuffer(0, 0, 274, D3DPOOL_MANAGED));
    EXPECT_FALSE(device->CreateIndexBuffer(64, 0, D3DFMT_D16, D3DPOOL_MANAGED));
    EXPECT_FALSE(device->CreateIndexBuffer(0, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED));

    // A level count of 0 asks for the whole mip chain: 16, 8, 4, 2 and 1 make the five levels
    // expected below.
    auto texture = device->CreateTexture(16, 16, 0, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->LevelCount(), 5u);
    EXPECT_EQ(texture->Pool(), D3DPOOL_MANAGED);
    // Usage and pool differ from the earlier calls, to show that they are accepted and that the
    // buffer reports the length, format and usage it was made with.
    auto buffer = device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->Length(), 64u);
    EXPECT_EQ(buffer->Format(), D3DFMT_INDEX32);
    EXPECT_EQ(buffer->Usage(), D3DUSAGE_WRITEONLY);
}

}  // namespace
