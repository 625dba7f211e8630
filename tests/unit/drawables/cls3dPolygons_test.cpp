// cls3dPolygons: growth and resizing of its storage in both modes, ranges that must not
// touch it, the engine it draws through, the draw with its blending, cull and pass rules,
// and the store and rebuild around a device reset, on a scripted adapter with a null renderer.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "drawables/cls2dTexture.h"
#include "drawables/cls3dPolygons.h"
#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/engine/current_engine.h"
#include "kit/engine/scripted_engine.h"
#include "kit/gtest/matchers.h"
#include "kit/pictures/bmp_fixture.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

// Vertex i carries i in every field, so any shift or loss shows.
std::vector<PolyVertex> Numbered(int count, float first = 0.0f)
{
    std::vector<PolyVertex> v;
    for (int i = 0; i < count; ++i) {
        // With first = 10 and i = 2 the fields run 12.0, 12.1 up to 12.7, so a shift by one vertex
        // or by one field changes the bytes. The whole-number sum is exact for these small values,
        // which makes Numbered(3, 2.0f) byte for byte the last three vertices of Numbered(5).
        const float n = first + float(i);
        v.push_back({n, n + 0.1f, n + 0.2f, n + 0.3f, n + 0.4f, n + 0.5f, n + 0.6f, n + 0.7f});
    }
    return v;
}

bool SameBytes(const std::vector<PolyVertex>& a, const std::vector<PolyVertex>& b)
{
    // The sizes are compared first, so memcmp cannot run past the shorter vector. The comparison
    // is exact, with no tolerance, because stored vertices are expected back unchanged.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PolyVertex)) == 0;
}

// Filling the result with -9 beforehand makes a refused read visible: the marker values come back
// instead of vertices. The count must not be negative, since size_t(count) would turn it into a
// huge length.
std::vector<PolyVertex> ReadVertices(const cls3dPolygons& p, int offset, int count)
{
    std::vector<PolyVertex> out(size_t(count), PolyVertex {-9, -9, -9, -9, -9, -9, -9, -9});
    p.GetVertexData(out.data(), offset, count);
    return out;
}

// Works like ReadVertices, with 0xBEEF as the marker, a value none of these tests store as an
// index.
std::vector<std::uint16_t> ReadIndices(const cls3dPolygons& p, int offset, int count)
{
    std::vector<std::uint16_t> out(size_t(count), 0xBEEF);
    p.GetIndexData(out.data(), offset, count);
    return out;
}

struct Polygons : ::testing::Test {
    // A frame is open so that draws reach the renderer.
    void BeginFrame()
    {
        ASSERT_NE(Device, nullptr);
        ASSERT_TRUE(Device->BeginScene());
    }
    gfx::NullRenderer& Renderer() { return scripted.Renderer(); }

    // As a fixture member the engine outlives the locals of a test body, so a polygon buffer
    // declared there leaves the registry while its engine still exists.
    ScriptedEngine scripted;
};

// Behaviour both storage modes share.
struct BothModes : Polygons, ::testing::WithParamInterface<bool> {
    BothModes() { poly.Initialize(ToBool16(GetParam())); }
    // Declared in the derived fixture, so it is built after the scripted engine and destroyed
    // before it.
    cls3dPolygons poly;
};

INSTANTIATE_TEST_SUITE_P(Mode, BothModes, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? std::string("Dynamic") : std::string("Static"); });

}  // namespace

TEST_F(Polygons, WritingPastTheEndOfAnEmptyStaticBufferMakesAManagedBufferOfExactlyThatSize)
{
    cls3dPolygons poly;
    poly.Initialize(kFalse16);
    const auto data = Numbered(5, 10.0f);
    // The range ends at 10 + 5 = 15, and the storage grows to that end rather than by the five
    // vertices written.
    poly.SetVertexData(data.data(), 10, 5);

    EXPECT_EQ(poly.GetVertexCapacity(), 15);
    const gfx::VertexBuffer* buffer = poly.GetVertexBuffer();
    ASSERT_NE(buffer, nullptr);
    // A PolyVertex is eight floats, 32 bytes, so 15 vertices take 480 bytes with no spare room.
    EXPECT_EQ(buffer->Length(), 15u * 32u);
    EXPECT_EQ(buffer->FVF(), kPolyVertexFormat);
    EXPECT_EQ(buffer->Pool(), D3DPOOL_MANAGED);
    EXPECT_EQ(buffer->Usage(), 0u);
    // Reads back vertices 10 to 14 alone; nothing was written to the first ten, so their contents
    // are not checked.
    EXPECT_TRUE(SameBytes(ReadVertices(poly, 10, 5), data));
    EXPECT_EQ(poly.GetIndexBuffer(), nullptr) << "no index was written";

    const std::vector<std::uint16_t> indices {3, 1, 4};
    poly.SetIndexData(indices.data(), 0, 3);
    ASSERT_NE(poly.GetIndexBuffer(), nullptr);
    // Three 16-bit indices take 3 * 2 = 6 bytes.
    EXPECT_EQ(poly.GetIndexBuffer()->Length(), 6u);
    EXPECT_EQ(poly.GetIndexBuffer()->Format(), D3DFMT_INDEX16);
}

TEST_P(BothModes, GrowsByWhatIsWrittenAndKeepsWhatWasThere)
{
    const auto first = Numbered(4);
    const auto second = Numbered(3, 100.0f);
    poly.SetVertexData(first.data(), 0, 4);
    // Starts two vertices past the present end of 4, so the capacity becomes 6 + 3 = 9. Vertices 4
    // and 5 form a gap nobody wrote, and the checks below leave it out.
    poly.SetVertexData(second.data(), 6, 3);
    EXPECT_EQ(poly.GetVertexCapacity(), 9);
    EXPECT_TRUE(SameBytes(ReadVertices(poly, 0, 4), first));
    EXPECT_TRUE(SameBytes(ReadVertices(poly, 6, 3), second));

    // A write inside the storage neither grows nor shrinks it.
    poly.SetVertexData(second.data(), 1, 2);
    EXPECT_EQ(poly.GetVertexCapacity(), 9);
    // Vertices 1 and 2 now carry 100 and 101, which shows the write replaced the old values in
    // place.
    EXPECT_TRUE(SameBytes(ReadVertices(poly, 1, 2), Numbered(2, 100.0f)));
}

TEST_P(BothModes, ShrinkingTheVerticesKeepsTheFirstOnesAndLeavesTheIndicesAlone)
{
    const auto data = Numbered(15);
    const std::vector<std::uint16_t> indices {0, 1, 2, 2, 1, 3};
    poly.SetVertexData(data.data(), 0, 15);
    poly.SetIndexData(indices.data(), 0, 6);

    // A count of 0 does not empty the index storage: it leaves the six indices and their values as
    // they were. A caller can therefore resize one kind of element without knowing the count of
    // the other.
    EXPECT_TRUE(IsTrue(poly.ChangeBufferSize(8, 0)));
    EXPECT_EQ(poly.GetVertexCapacity(), 8);
    EXPECT_EQ(poly.GetIndexCapacity(), 6);
    EXPECT_TRUE(SameBytes(ReadVertices(poly, 0, 8), Numbered(8)));
    EXPECT_EQ(ReadIndices(poly, 0, 6), indices);

    // Growing again keeps the 8 and adds room after them.
    EXPECT_TRUE(IsTrue(poly.ChangeBufferSize(12, -1)));
    EXPECT_EQ(poly.GetVertexCapacity(), 12);
    // Vertices 8 to 11 are new room after the shrink to 8. What they hold is not checked, so
    // callers should write them before use.
    EXPECT_TRUE(SameBytes(ReadVertices(poly, 0, 8), Numbered(8)));
}

TEST_F(Polygons, ResizingAStaticBufferToItsPresentCountsKeepsItsBuffers)
{
    cls3dPolygons poly;
    poly.Initialize(kFalse16);
    const auto data = Numbered(6);
    const std::vector<std::uint16_t> indices {5, 4, 3};
    poly.SetVertexData(data.data(), 0, 6);
    poly.SetIndexData(indices.data(), 0, 3);
    poly.SetIndexed(kTrue16);
    // The draw binds both buffers to the device, and the indexed setting is what brings the index
    // buffer in. The device's bindings can then tell a kept buffer from a replaced one.
    BeginFrame();
    poly.Render(0, 1);
    const gfx::VertexBuffer* vb = poly.GetVertexBuffer();
    const gfx::IndexBuffer* ib = poly.GetIndexBuffer();
    ASSERT_EQ(Device->State().streamSource, vb);
    ASSERT_EQ(Device->State().indices, ib);
    // The version is taken after the first writes and the draw. An equal number later shows that
    // the resize did not write the same contents into the buffer again.
    const std::uint64_t vbVersion = vb->Version();

    // A new buffer could land at the old address; a released one is let go by the device.
    EXPECT_TRUE(IsTrue(poly.ChangeBufferSize(6, 3)));
    EXPECT_EQ(Device->State().streamSource, vb) << "the vertex buffer was not replaced";
    EXPECT_EQ(Device->State().indices, ib) << "the index buffer was not replaced";
    EXPECT_EQ(vb->Version(), vbVersion) << "not even rewritten";
    EXPECT_TRUE(SameBytes(ReadVertices(poly, 0, 6), data));
}

TEST_P(BothModes, AReadReachingPastTheStorageCopiesNothing)
{
    const auto data = Numbered(5);
    poly.SetVertexData(data.data(), 0, 5);
    const std::vector<std::uint16_t> indices {1, 2};
    poly.SetIndexData(indices.data(), 0, 2);

    const std::vector<PolyVertex> sentinels(3, PolyVertex {-9, -9, -9, -9, -9, -9, -9, -9});
    // The read would end at 3 + 3 = 6 with 5 vertices stored. It is refused as a whole, so even
    // vertices 3 and 4, which do exist, are not copied.
    EXPECT_TRUE(SameBytes(ReadVertices(poly, 3, 3), sentinels)) << "one vertex too far: none copied";
    EXPECT_EQ(ReadIndices(poly, 1, 2), (std::vector<std::uint16_t> {0xBEEF, 0xBEEF}));
    // Up to the last element is a read like any other.
    EXPECT_TRUE(SameBytes(ReadVertices(poly, 2, 3), Numbered(3, 2.0f)));
    // Here 1 + 1 = 2 equals the capacity, so the end of a range is exclusive and may touch the
    // size.
    EXPECT_EQ(ReadIndices(poly, 1, 1), (std::vector<std::uint16_t> {2}));
}

// Ranges that start below 0, count below 0, or end beyond what storage may hold: no
// write grows or touches the storage, no read touches the destination.
TEST_P(BothModes, RangesOutsideTheRepresentableNeverTouchStorage)
{
    const auto data = Numbered(4);
    const std::vector<std::uint16_t> indices {7, 8, 9, 10};
    poly.SetVertexData(data.data(), 0, 4);
    poly.SetIndexData(indices.data(), 0, 4);

    struct Row {
        std::int32_t offset;
        std::int32_t cnt;
    };
    // Each pair is tried on vertices and indices, for writing and for reading. The smallest 32-bit
    // value is spelled -2147483647 - 1 because 2147483648 does not fit an int. The row INT32_MAX -
    // 2 with 2 ends exactly at INT32_MAX, so it does not overflow and has to be caught by the
    // storage limit instead.
    const Row rows[] = {
        {-1, 2},
        {-2147483647 - 1, 3},
        {0, -1},
        {2, -3},
        {INT32_MAX, 1},  // the end overflows 32 bits
        {1, INT32_MAX},
        {INT32_MAX - 2, 2},  // representable, but more than storage may hold
        {kMaxPolyElements, 1},
    };
    // What a taken range would write; for the huge rows it would also be read past its end.
    const auto source = Numbered(4, 50.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.offset) + " + " + std::to_string(row.cnt));
        // The source vertices start at 50 while the stored ones start at 0, so a write that
        // slipped through into the first four would show in the comparison below.
        poly.SetVertexData(source.data(), row.offset, row.cnt);
        poly.SetIndexData(indices.data(), row.offset, row.cnt);
        EXPECT_EQ(poly.GetVertexCapacity(), 4);
        EXPECT_EQ(poly.GetIndexCapacity(), 4);
        EXPECT_TRUE(SameBytes(ReadVertices(poly, 0, 4), data));
        EXPECT_EQ(ReadIndices(poly, 0, 4), indices);

        // Single variables stand in for ReadVertices and ReadIndices here, because those size a
        // vector from the count, and the rows hold negative and huge counts.
        PolyVertex sentinel {-9, -9, -9, -9, -9, -9, -9, -9};
        std::uint16_t index = 0xBEEF;
        poly.GetVertexData(&sentinel, row.offset, row.cnt);
        poly.GetIndexData(&index, row.offset, row.cnt);
        EXPECT_EQ(sentinel.x, -9.0f);
        EXPECT_EQ(index, 0xBEEF);
    }
    // A resize obeys the same upper limit and reports the refusal by its result. One count out of
    // range is enough, as the next line shows with a vertex count of 0, and both capacities stay
    // at 4.
    EXPECT_FALSE(IsTrue(poly.ChangeBufferSize(kMaxPolyElements + 1, 0)));
    EXPECT_FALSE(IsTrue(poly.ChangeBufferSize(0, INT32_MAX)));
    EXPECT_EQ(poly.GetVertexCapacity(), 4);
    EXPECT_EQ(poly.GetIndexCapacity(), 4);
}

TEST_F(Polygons, ConstructionRegistersAsAPolygonBufferAndDestructionLeaves)
{
    // The count is compared with what was there before, so the test does not depend on what else
    // is registered with the engine.
    const auto before = scripted.engine.RegistryCount();
    {
        cls3dPolygons poly;
        ASSERT_EQ(scripted.engine.RegistryCount(), before + 1);
        EXPECT_EQ(scripted.engine.Registry.back().Object, &poly);
        EXPECT_EQ(scripted.engine.Registry.back().Type, 3);
    }
    EXPECT_EQ(scripted.engine.RegistryCount(), before);
}

// The object leaves the engine it joined, and none once that engine is gone (the
// sanitizer build sees a touch of the freed engine).
TEST_F(Polygons, DestructionAfterItsEngineIsGoneLeavesNoOtherEngine)
{
    const auto before = scripted.engine.RegistryCount();
    auto engine = std::make_unique<cls3dEngine>();
    // Two engines are alive at this point, and the polygon buffer joins the one built last, as the
    // count of 1 shows. Creating the buffer before that engine would register it with the
    // fixture's engine and miss the case.
    auto poly = std::make_unique<cls3dPolygons>();
    EXPECT_EQ(engine->RegistryCount(), 1);
    poly->Initialize(kTrue16);
    const auto data = Numbered(3);
    poly->SetVertexData(data.data(), 0, 3);
    // The engine goes first on purpose. The buffer's destructor then has no engine to leave, and
    // must not take an entry out of the fixture's registry instead.
    engine.reset();
    poly.reset();
    EXPECT_EQ(scripted.engine.RegistryCount(), before);
}

// ---- The engine it draws through ----

namespace {

const PolyVertex kTriangleVertices[3] = {
    {0, 0, 0, 0, 0, -1, 0, 0},
    {1, 0, 0, 0, 0, -1, 1, 0},
    {0, 1, 0, 0, 0, -1, 0, 1},
};

// Three different components, so that swapped axes or a lost one show in the world matrix.
const D3DVECTOR kPlace {1, 2, 3};

// The buffer registers while it is constructed, so the caller decides which engine it belongs to
// by when it calls this. Heap ownership lets the buffer outlive an engine made in the same test.
std::unique_ptr<cls3dPolygons> MakeTriangleBuffer()
{
    auto poly = std::make_unique<cls3dPolygons>();
    poly->Initialize(kTrue16);
    poly->SetVertexData(kTriangleVertices, 0, 3);
    poly->Position(kPlace);
    return poly;
}

using testkit::CurrentRow;

class DrawsThroughItsEngine : public Polygons, public ::testing::WithParamInterface<CurrentRow> {
protected:
    // Called after the buffer is made, so that it changes which engine is current without changing
    // the one the buffer registered with. The optional is a member and so lasts until the test
    // body has ended.
    void MakeCurrent() { testkit::MakeCurrent(GetParam().current, other); }

    std::optional<cls3dEngine> other;  // an engine without a device
};

}  // namespace

TEST_P(DrawsThroughItsEngine, PolygonBuffers)
{
    const auto poly = MakeTriangleBuffer();
    // Clockwise is chosen because it tells the two outcomes apart: with the reflection flag seen
    // it becomes D3DCULL_CCW, without it the draw would keep D3DCULL_CW.
    poly->SetVisibility(D3DCULL_CW);
    scripted.engine.ReflectionActive = kTrue16;
    MakeCurrent();

    BeginFrame();
    poly->Render(0, 1);
    ASSERT_EQ(Renderer().draws.size(), 1u);
    EXPECT_TRUE(testkit::MatrixNear(Renderer().draws[0].state.world,
                                    gfx::math::MatrixTranslation(kPlace.x, kPlace.y, kPlace.z), 1e-6f));
    EXPECT_EQ(Renderer().draws[0].state.renderStates[D3DRS_CULLMODE], D3DCULL_CCW)
        << "mirrored by the reflection pass of the engine it registered with";
}

INSTANTIATE_TEST_SUITE_P(Current, DrawsThroughItsEngine, ::testing::ValuesIn(testkit::kCurrentRows),
                         [](const auto& row) { return std::string(row.param.name); });

// Nothing of the gone engine is touched (the sanitizer build sees that), and nothing is drawn
// through the engine that came after it.
TEST(PolygonBuffersOfAGoneEngine, DrawNothingThroughTheEngineAfterIt)
{
    // A plain TEST is used because the fixture would keep its own engine alive throughout. Holding
    // this one by pointer lets it be destroyed while the polygon buffer still exists.
    auto first = std::make_unique<ScriptedEngine>();
    const auto poly = MakeTriangleBuffer();
    first.reset();

    ScriptedEngine next;
    // The global Device is now the one of the new engine, with a frame open. A draw that merely
    // looked for a usable device would therefore find one and show up in the new renderer.
    ASSERT_NE(Device, nullptr);
    ASSERT_TRUE(Device->BeginScene());
    poly->Render(0, 1);
    EXPECT_TRUE(next.Renderer().draws.empty());
}

TEST_F(Polygons, AnIndexedStaticBufferSurvivesADeviceReset)
{
    cls3dPolygons poly;
    poly.Initialize(kFalse16);
    poly.SetIndexed(kTrue16);
    const auto data = Numbered(5);
    const std::vector<std::uint16_t> indices {0, 1, 2, 2, 3, 4, 4, 3, 0};
    poly.SetVertexData(data.data(), 0, 5);
    poly.SetIndexData(indices.data(), 0, 9);

    // Storing and rebuilding are called directly, in the order a reset needs: contents have to be
    // saved before the buffers are released, and buffers can be made again only afterwards.
    scripted.engine.CleanupObjects();
    EXPECT_EQ(poly.GetVertexBuffer(), nullptr) << "a static buffer releases its device buffers";
    EXPECT_EQ(poly.GetIndexBuffer(), nullptr);
    EXPECT_EQ(poly.GetVertexCapacity(), 5);
    EXPECT_EQ(poly.GetIndexCapacity(), 9);

    scripted.engine.RestoreObjects();
    ASSERT_NE(poly.GetVertexBuffer(), nullptr);
    ASSERT_NE(poly.GetIndexBuffer(), nullptr);
    // Both device buffers were null in between, so these contents must have been kept outside
    // them.
    EXPECT_TRUE(SameBytes(ReadVertices(poly, 0, 5), data));
    EXPECT_EQ(ReadIndices(poly, 0, 9), indices);

    // And draws from the rebuilt buffers.
    BeginFrame();
    // Three triangles take 3 * 3 = 9 indices, the whole rebuilt index storage.
    poly.Render(0, 3);
    ASSERT_EQ(Renderer().draws.size(), 1u);
    EXPECT_EQ(Renderer().draws[0].call.indexBuffer, poly.GetIndexBuffer());
    EXPECT_EQ(Renderer().draws[0].call.vertexBuffer, poly.GetVertexBuffer());
}

TEST_F(Polygons, ADynamicBufferIsStoredButKeepsItsArraysThroughAReset)
{
    // Declared before the polygon buffer, so it is destroyed after it and the buffer never refers
    // to a dead texture.
    cls2dTexture texture;
    ASSERT_TRUE(IsTrue(texture.LoadForEdit(2, 2)));
    cls3dPolygons poly;
    poly.Initialize(kTrue16);
    poly.SetTexture(&texture);
    const auto data = Numbered(3);
    poly.SetVertexData(data.data(), 0, 3);

    ASSERT_TRUE(scripted.Reset());
    EXPECT_TRUE(SameBytes(ReadVertices(poly, 0, 3), data));
    EXPECT_EQ(poly.GetVertexBuffer(), nullptr) << "dynamic storage never makes device buffers";

    BeginFrame();
    poly.Render(0, 1);
    ASSERT_EQ(Renderer().draws.size(), 1u);
    // The handle is asked for after the reset, so the draw is held to the texture's present device
    // object and not to one remembered from before.
    ASSERT_NE(texture.GetTexture(), nullptr);
    EXPECT_EQ(Renderer().draws[0].state.textures[0], texture.GetTexture()) << "not cleaned up: the texture stays";
    const auto& bytes = Renderer().draws[0].userVertexBytes;
    ASSERT_EQ(bytes.size(), 3u * sizeof(PolyVertex));
    EXPECT_EQ(std::memcmp(bytes.data(), data.data(), bytes.size()), 0);
}

TEST_F(Polygons, DrawsStartFromOffsetInStaticModeOnlyWithTheInitialSettings)
{
    cls3dPolygons statics;
    cls3dPolygons dynamic;
    statics.Initialize(kFalse16);
    dynamic.Initialize(kTrue16);
    const auto data = Numbered(9);
    statics.SetVertexData(data.data(), 0, 9);
    dynamic.SetVertexData(data.data(), 0, 9);

    BeginFrame();
    // Two triangles from offset 3 use vertices 3 to 8, which ends exactly at the 9 stored. The
    // dynamic buffer gets the same call, yet draws vertices 0 to 5, because the offset is not
    // applied to memory draws.
    statics.Render(3, 2);
    dynamic.Render(3, 2);
    ASSERT_EQ(Renderer().draws.size(), 2u);
    const auto& fromBuffer = Renderer().draws[0];
    EXPECT_EQ(fromBuffer.call.vertexBuffer, statics.GetVertexBuffer());
    EXPECT_EQ(fromBuffer.call.startVertex, 3u);
    EXPECT_EQ(fromBuffer.call.stride, 32u);
    EXPECT_EQ(fromBuffer.call.vertexFormat, kPolyVertexFormat);
    EXPECT_EQ(fromBuffer.call.primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(fromBuffer.state.renderStates[D3DRS_CULLMODE], D3DCULL_CCW);
    const D3DMATERIAL8 expected = scripted.engine.GetDefaultMaterial();
    EXPECT_EQ(std::memcmp(&fromBuffer.state.material, &expected, sizeof expected), 0);

    const auto& fromMemory = Renderer().draws[1];
    EXPECT_NE(fromMemory.call.userVertices, nullptr);
    // At least six vertices must have been captured before the comparison reads them; the check
    // allows the renderer to have captured more.
    ASSERT_GE(fromMemory.userVertexBytes.size(), 6u * sizeof(PolyVertex));
    EXPECT_EQ(std::memcmp(fromMemory.userVertexBytes.data(), data.data(), 6 * sizeof(PolyVertex)), 0)
        << "memory draws start at the first vertex";
}

TEST_F(Polygons, ADynamicDrawNeverReachesPastItsArrays)
{
    cls3dPolygons poly;
    poly.Initialize(kTrue16);
    const auto data = Numbered(6);
    poly.SetVertexData(data.data(), 0, 6);
    const std::vector<std::uint16_t> indices {0, 1, 2};
    poly.SetIndexData(indices.data(), 0, 3);

    BeginFrame();
    poly.Render(0, 3);  // 9 vertices of 6
    poly.SetIndexed(kTrue16);
    poly.Render(0, 2);  // 6 indices of 3
    // Both requests are dropped whole, not cut down to the triangles that would fit. Indexed draws
    // are measured against the index count: two triangles need 6 and there are 3.
    EXPECT_TRUE(Renderer().draws.empty());

    poly.Render(0, 1);
    ASSERT_EQ(Renderer().draws.size(), 1u);
    EXPECT_NE(Renderer().draws[0].call.userIndices, nullptr);
    // The vertex count passed with an indexed draw is the size of the whole array, 6, although the
    // three indices reach only vertices 0 to 2.
    EXPECT_EQ(Renderer().draws[0].call.numVertices, 6u);
}

TEST_F(Polygons, TheWorldTransformTurnsAboutTheOriginPointThenMoves)
{
    cls3dPolygons poly;
    poly.Initialize(kTrue16);
    const auto data = Numbered(3);
    poly.SetVertexData(data.data(), 0, 3);
    // The origin point is given in world space. Seen from the object it is (5, 2, 0) - (5, 0, 0) =
    // (0, 2, 0), and that is the point the rotation has to hold still.
    const D3DVECTOR position {5, 0, 0};
    const D3DVECTOR origin {5, 2, 0};
    const D3DVECTOR quarter {0, 0, float(std::numbers::pi / 2)};
    const D3DVECTOR order {0, 1, 2};
    poly.Position(position);
    poly.SetRotation(quarter, order, origin);

    BeginFrame();
    poly.Render(0, 1);
    ASSERT_EQ(Renderer().draws.size(), 1u);
    const D3DMATRIX world = Renderer().draws[0].state.world;
    // The rotation matrix already contains the shift to the origin point and back, so the world
    // matrix needs just the position after it. The other order would turn the position as well.
    EXPECT_TRUE(testkit::MatrixNear(
        world, gfx::math::MatrixMultiply(poly.RotationMatrix(), gfx::math::MatrixTranslation(5, 0, 0))));
    // The origin point stays where it is; the object's own place turns about it.
    const D3DVECTOR fixed = gfx::math::Vec3TransformCoord(gfx::math::Vec3Subtract(origin, position), world);
    EXPECT_NEAR(fixed.x, 5.0f, 1e-5f);
    EXPECT_NEAR(fixed.y, 2.0f, 1e-5f);
    // The object's own place lies 2 below the origin point. A quarter turn moves it 2 to the side,
    // to x = 3 or x = 7 at y = 2, so the distance stays 2 while x differs from 5 by 2.
    const D3DVECTOR centre = gfx::math::Vec3TransformCoord({0, 0, 0}, world);
    EXPECT_NEAR(gfx::math::Vec3Length(gfx::math::Vec3Subtract(centre, origin)), 2.0f, 1e-5f);
    EXPECT_GT(std::abs(centre.x - 5.0f), 1.0f) << "turned a quarter, not left in place";

    // Two eighth turns add up to the quarter; a move shifts only the translation.
    cls3dPolygons twice;
    twice.Initialize(kTrue16);
    twice.Position(position);
    const D3DVECTOR eighth {0, 0, float(std::numbers::pi / 4)};
    // Unlike SetRotation, Rotate adds to the turns made so far. Both calls use the same origin
    // point and an unchanged position, so the two turns share one centre.
    twice.Rotate(eighth, order, origin);
    twice.Rotate(eighth, order, origin);
    EXPECT_TRUE(testkit::MatrixNear(twice.RotationMatrix(), poly.RotationMatrix()));
    // Moves are relative: (5, 0, 0) becomes (6, 2, 3). The turn is not worked out again for the
    // new place, so the former origin point travels along with the object.
    poly.Move({1, 2, 3});
    EXPECT_EQ(poly.Position().z, 3.0f);
    poly.Render(0, 1);
    EXPECT_TRUE(
        testkit::MatrixNear(Renderer().draws[1].state.world,
                            gfx::math::MatrixMultiply(poly.RotationMatrix(), gfx::math::MatrixTranslation(6, 2, 3))));
}

// A rotation handed over whole replaces the turns made before it and is the one drawn with;
// the position stays as it was.
TEST_F(Polygons, ARotationMatrixSetWholeIsTheOneDrawnWith)
{
    cls3dPolygons poly;
    poly.Initialize(kTrue16);
    const auto data = Numbered(3);
    poly.SetVertexData(data.data(), 0, 3);
    poly.Position({1, 2, 3});
    // Turning about a point away from the object's place leaves a translation in the rotation
    // matrix too, so the replacement below has to clear more than the angles.
    poly.Rotate({0, 0, 1.0f}, {0, 1, 2}, {4, 0, 0});
    const D3DMATRIX turn = gfx::math::MatrixRotationX(0.5f);
    poly.RotationMatrix(turn);
    EXPECT_TRUE(testkit::MatrixNear(poly.RotationMatrix(), turn));

    BeginFrame();
    poly.Render(0, 1);
    ASSERT_EQ(Renderer().draws.size(), 1u);
    EXPECT_TRUE(testkit::MatrixNear(Renderer().draws[0].state.world,
                                    gfx::math::MatrixMultiply(turn, gfx::math::MatrixTranslation(1, 2, 3))));
}

TEST_F(Polygons, TheShadowPassFlattensTheTransformAndLeavesSurfaceStatesToTheEngine)
{
    cls3dPolygons poly;
    poly.Initialize(kTrue16);
    const auto data = Numbered(3);
    poly.SetVertexData(data.data(), 0, 3);
    poly.Position({1, 2, 3});
    D3DMATERIAL8 seeThrough = scripted.engine.GetDefaultMaterial();
    seeThrough.Diffuse.a = 0.5f;
    // In an ordinary pass an alpha of 0.5 would switch blending on and set the alpha operation, so
    // the draw would disturb the states below if the shadow pass did not hold it back.
    poly.SetMaterial(seeThrough);

    const D3DMATERIAL8 shadowMaterial = MakeMaterial(0, 0, 0, 0, 0, 0, 0.0f, 128);
    // This material and the two states after it play the part of what the engine sets up for its
    // shadows. They differ from what the polygon buffer would set itself, so any overwrite shows.
    Device->SetMaterial(shadowMaterial);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    scripted.engine.ShadowActive = kTrue16;
    scripted.engine.ShadowMatrix = gfx::math::MatrixTranslation(0, -7, 0);

    BeginFrame();
    poly.Render(0, 1);
    ASSERT_EQ(Renderer().draws.size(), 1u);
    const auto& draw = Renderer().draws[0];
    // The shadow matrix is applied after the object's own transform: y goes from 2 to 2 - 7 = -5,
    // while x and z stay 1 and 3.
    EXPECT_TRUE(testkit::MatrixNear(draw.state.world, gfx::math::MatrixTranslation(1, -5, 3)));
    EXPECT_EQ(std::memcmp(&draw.state.material, &shadowMaterial, sizeof shadowMaterial), 0);
    EXPECT_EQ(draw.state.stageStates[0][D3DTSS_ALPHAOP], D3DTOP_DISABLE);
    EXPECT_EQ(Device->GetRenderState(D3DRS_ALPHABLENDENABLE), 1u) << "blending stays the shadow pass's";
    EXPECT_EQ(draw.state.renderStates[D3DRS_CULLMODE], D3DCULL_CCW) << "culling still applies";
}

// With the reflection pass on the winding turns around; 0 leaves the cull mode as it was.
TEST_F(Polygons, TheReflectionPassMirrorsTheCullMode)
{
    cls3dPolygons poly;
    poly.Initialize(kTrue16);
    const auto data = Numbered(3);
    poly.SetVertexData(data.data(), 0, 3);
    struct Row {
        bool reflection;
        std::uint32_t visibility;
        std::uint32_t expected;
    };
    // 77 is a marker that is no cull constant, so finding it afterwards proves the mode was not
    // written. An unknown value such as 9 turns culling off in the reflection pass.
    const Row rows[] = {
        {true, D3DCULL_CW, D3DCULL_CCW},
        {true, D3DCULL_CCW, D3DCULL_CW},
        {true, D3DCULL_NONE, D3DCULL_NONE},
        {true, 0, 77},  // the preset value is left
        {true, 9, D3DCULL_NONE},
        {false, D3DCULL_CW, D3DCULL_CW},
        {false, 0, 77},
    };
    BeginFrame();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.visibility) + (row.reflection ? " mirrored" : ""));
        scripted.engine.ReflectionActive = ToBool16(row.reflection);
        // Set again for each row, because a draw leaves its cull mode on the device and a row with
        // visibility 0 would otherwise see the one before it.
        Device->SetRenderState(D3DRS_CULLMODE, 77);
        poly.SetVisibility(row.visibility);
        Renderer().draws.clear();
        poly.Render(0, 1);
        EXPECT_EQ(Device->GetRenderState(D3DRS_CULLMODE), row.expected);
    }
}

namespace {

// Surface set-ups of the blending table.
enum class Surface {
    Untextured,
    Plain,
    Keyed,
    EditedAlpha,
    TwoLevels
};

// One case of the table: the texture and the material's diffuse alpha go in; whether the draw
// blends and the alpha operation of stage 0 are expected out.
struct BlendRow {
    Surface surface;
    float alpha;
    bool blends;
    std::uint32_t alphaOp;  // 0: left as it was
};

struct Blending : Polygons, ::testing::WithParamInterface<BlendRow> {
    // Loads the texture the row asks for; false when it could not be made.
    bool MakeTexture(Surface surface)
    {
        // The fourth pixel is the colour the keyed case names as its key. A 24-bit bitmap stores
        // no alpha, so any transparency has to come from the key and not from the file.
        const std::vector<std::uint32_t> pixels {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF00FF};
        const std::string file =
            bmp_fixture::WriteFile("polygons.bmp", bmp_fixture::TrueColour(2, 2, 24, pixels)).string();
        switch (surface) {
        case Surface::Untextured:
            return true;
        case Surface::Plain:
            return IsTrue(texture.LoadForEdit(2, 2));
        case Surface::Keyed:
            return IsTrue(texture.LoadFromFile(file, 0xFFFF00FF, 1, kFalse16));
        case Surface::EditedAlpha:
            if (!IsTrue(texture.LoadForEdit(2, 2)) || !IsTrue(texture.EditStart()))
                return false;
            // Changing a single pixel is enough for the texture to count as alpha-edited, which is
            // confirmed after EditEnd.
            texture.Edit({0, 0}, 128, -1, -1, -1);
            texture.EditEnd();
            return IsTrue(texture.HasEditedAlpha());
        case Surface::TwoLevels:
            // Two levels suit a 2 by 2 picture: 2 by 2 and 1 by 1. This case is about the mip
            // filter, and its row expects no blending.
            return IsTrue(texture.LoadFromFile(file, 0, 2, kFalse16));
        }
        return false;
    }
    // Kept in the fixture so that it outlives the polygon buffer, which is a local of the test
    // body.
    cls2dTexture texture;
};

const char* SurfaceName(Surface surface)
{
    // Indexed by the enum's value, so the names must stay in the order of Surface. A new surface
    // needs a name here as well as a case in MakeTexture.
    static const char* const kNames[] = {"Untextured", "Plain", "Keyed", "EditedAlpha", "TwoLevels"};
    return kNames[int(surface)];
}

// Test names and labels from the row's fields, never from its padding bytes.
void PrintTo(const BlendRow& row, std::ostream* os)
{
    *os << SurfaceName(row.surface) << " alpha " << row.alpha;
}

std::string BlendRowName(const ::testing::TestParamInfo<BlendRow>& info)
{
    // Test names may not contain a decimal point, so the alpha becomes a word and the row's index
    // keeps names apart, as in KeyedSeeThrough5. Two rows with one surface and different alphas
    // below 1 would otherwise clash.
    return std::string(SurfaceName(info.param.surface)) + (info.param.alpha == 1.0f ? "Opaque" : "SeeThrough") +
           std::to_string(info.index);
}

}  // namespace

TEST_P(Blending, BlendsWhenTheMaterialOrTheTextureIsSeeThrough)
{
    const BlendRow row = GetParam();
    ASSERT_TRUE(MakeTexture(row.surface));
    cls3dPolygons poly;
    poly.Initialize(kTrue16);
    const auto data = Numbered(3);
    poly.SetVertexData(data.data(), 0, 3);
    D3DMATERIAL8 material = scripted.engine.GetDefaultMaterial();
    material.Diffuse.a = row.alpha;
    poly.SetMaterial(material);
    if (row.surface != Surface::Untextured)
        poly.SetTexture(&texture);

    // Preset markers: an alpha operation of D3DTOP_DISABLE or a filter of 99 found at the draw
    // means the polygon buffer did not write that state.
    Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    Device->SetTextureStageState(0, D3DTSS_MIPFILTER, 99);
    BeginFrame();
    poly.Render(0, 1);
    ASSERT_EQ(Renderer().draws.size(), 1u);
    const auto& state = Renderer().draws[0].state;
    EXPECT_EQ(state.renderStates[D3DRS_ALPHABLENDENABLE] != 0, row.blends);
    EXPECT_EQ(state.stageStates[0][D3DTSS_ALPHAOP], row.alphaOp == 0 ? D3DTOP_DISABLE : row.alphaOp);
    EXPECT_EQ(state.textures[0], row.surface == Surface::Untextured ? nullptr : texture.GetTexture());
    // The mip filter is written only with a texture set: linear between levels when there are two,
    // none for a single level. Without a texture the preset 99 remains.
    const std::uint32_t mip = row.surface == Surface::Untextured  ? 99u
                              : row.surface == Surface::TwoLevels ? D3DTEXF_LINEAR
                                                                  : D3DTEXF_NONE;
    EXPECT_EQ(state.stageStates[0][D3DTSS_MIPFILTER], mip);
    // This asks the device after Render has returned, whereas the state above was captured at the
    // draw itself. Leaving blending on would carry it over into the next object's draw.
    EXPECT_EQ(Device->GetRenderState(D3DRS_ALPHABLENDENABLE), 0u) << "switched off after the draw";
}

INSTANTIATE_TEST_SUITE_P(Surfaces, Blending,
                         ::testing::Values(
                             // Opaque material: only a keyed or alpha-edited texture blends, with the texture's alpha.
                             BlendRow {Surface::Untextured, 1.0f, false, 0}, BlendRow {Surface::Plain, 1.0f, false, 0},
                             BlendRow {Surface::TwoLevels, 1.0f, false, 0},
                             BlendRow {Surface::Keyed, 1.0f, true, D3DTOP_SELECTARG2},
                             BlendRow {Surface::EditedAlpha, 1.0f, true, D3DTOP_SELECTARG2},
                             // See-through material: the product with a keyed texture, else the material's alpha.
                             BlendRow {Surface::Keyed, 0.5f, true, D3DTOP_MODULATE},
                             BlendRow {Surface::EditedAlpha, 0.25f, true, D3DTOP_MODULATE},
                             BlendRow {Surface::Plain, 0.5f, true, D3DTOP_SELECTARG1},
                             BlendRow {Surface::Untextured, 0.5f, true, D3DTOP_SELECTARG1}),
                         BlendRowName);

TEST_F(Polygons, CleanupReleasesBuffersAndTheTextureButKeepsSizesAndSettings)
{
    cls2dTexture texture;
    ASSERT_TRUE(IsTrue(texture.LoadForEdit(2, 2)));
    cls3dPolygons poly;
    poly.Initialize(kFalse16);
    poly.SetTexture(&texture);
    const auto data = Numbered(4);
    poly.SetVertexData(data.data(), 0, 4);
    BeginFrame();
    poly.Render(0, 1);
    // Makes sure the buffer is really bound before Cleanup, otherwise the null binding checked
    // afterwards would prove nothing.
    ASSERT_EQ(Device->State().streamSource, poly.GetVertexBuffer());

    poly.Cleanup();
    EXPECT_EQ(poly.GetVertexBuffer(), nullptr);
    EXPECT_EQ(Device->State().streamSource, nullptr) << "the device keeps no released buffer";
    EXPECT_EQ(poly.GetVertexCapacity(), 4);
    // A write inside the old size has no buffer to go to; a resize makes a fresh one.
    poly.SetVertexData(data.data(), 0, 2);
    EXPECT_EQ(poly.GetVertexBuffer(), nullptr);
    // The counts equal the present ones, yet a buffer is made, because none exists after Cleanup.
    // Where the buffers are still there, the same kind of call keeps them.
    EXPECT_TRUE(IsTrue(poly.ChangeBufferSize(4, 0)));
    ASSERT_NE(poly.GetVertexBuffer(), nullptr);
    poly.SetVertexData(data.data(), 0, 4);
    // The frame opened earlier is still open, so this becomes the second draw of the same list. It
    // needs no new Initialize, since the static mode outlasted Cleanup.
    poly.Render(0, 1);
    ASSERT_EQ(Renderer().draws.size(), 2u);
    EXPECT_EQ(Renderer().draws[1].state.textures[0], nullptr) << "the texture reference went with Cleanup";
}
