// Reading the back buffer through pixel pack buffers on OpenGL, and the ride's snapshot
// file from it: the same picture and the same file as the read that waits, frame by frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "kit/gl/gl_frame.h"
#include "kit/gtest/fixture.h"
#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "platform/gfx/gl/read_back.h"
#include "platform/os/bmp_file.h"
#include "ride/snapshot.h"

namespace gfx::gltest {
namespace {

using GlFrameTest = testkit::RigTest<GlFrameRig>;

constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;

using testkit::ReadBytes;

class GlBackBufferRead : public GlFrameTest {
protected:
    // A frame no two rows or columns of which are alike: shaded corners, a rectangle
    // across them. An odd width gives the file's rows their padding.
    void DrawKnownFrame()
    {
        Unlit();
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060u, 1.0f, 0));
        Draw(kColorVertexFormat, D3DPT_TRIANGLESTRIP,
             std::vector<ColorVertex> {{-1.0f, 1.0f, 0.5f, 0xFFFF0000u},
                                       {1.0f, 1.0f, 0.5f, 0xFF00FF00u},
                                       {-1.0f, -1.0f, 0.5f, 0xFF0000FFu},
                                       {1.0f, -1.0f, 0.5f, 0xFFFFFF00u}},
             2);
        DrawRect(-0.3f, -0.7f, 0.6f, 0.2f, 0.2f, 0xFF80FF10u);
    }

    void Frame(D3DCOLOR colour) { ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET, colour, 1.0f, 0)); }

    static bool AllOf(const std::vector<std::uint32_t>& picture, D3DCOLOR colour)
    {
        for (std::uint32_t p : picture)
            if (p != colour)
                return false;
        return !picture.empty();
    }
    static D3DCOLOR FirstPixelOf(const std::vector<std::uint8_t>& bmp)
    {
        return bmp.size() < 57 ? 0 : 0xFF000000u | std::uint32_t(bmp[56]) << 16 | std::uint32_t(bmp[55]) << 8 | bmp[54];
    }
};

TEST_F(GlBackBufferRead, GivesThePictureAndTheFileTheWaitingReadGives)
{
    const struct {
        const char* name;
        int samples;
        bool intoWindow;
    } cases[] = {
        {"single-sampled", 0, false}, {"multisampled, resolved first", 4, false}, {"drawn into the window", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deviceBackBuffer = c.intoWindow;
        MakeWindow(67, 45);
        PresentParameters parameters = WindowedParameters(67, 45);
        parameters.MultiSampleType = c.samples;
        Open(parameters);
        EXPECT_EQ(renderer->Samples() > 0, c.samples > 0);
        EXPECT_EQ(renderer->DrawsIntoWindow(), c.intoWindow);
        DrawKnownFrame();
        Read();
        const std::vector<std::uint32_t> waited = pixels;

        ASSERT_TRUE(device->StartBackBufferRead());
        EXPECT_EQ(device->BackBufferReadsPending(), 1);
        std::vector<std::uint32_t> read;
        int w = 0;
        int h = 0;
        ASSERT_TRUE(device->CollectBackBufferRead(read, w, h, true));
        EXPECT_EQ(w, 67);
        EXPECT_EQ(h, 45);
        EXPECT_TRUE(read == waited) << "the same pixels as ReadBackBuffer";

        // The ride's path, pixel buffer and writer thread, against the synchronous one.
        TempDir dir;
        ASSERT_TRUE(os::WriteBmp24(dir / "waited.bmp", waited, width, height));
        {
            ride::Snapshots snapshots(dir.Path(), false);
            snapshots.AfterFrame(*device, true);
            EXPECT_EQ(device->BackBufferReadsPending(), 1) << "the read is in flight, not waited for";
            snapshots.Finish(*device);
        }
        const std::vector<std::uint8_t> file = ReadBytes(dir / "zz.bmp");
        EXPECT_EQ(file.size(), 54u + 204u * 45u);
        EXPECT_TRUE(file == ReadBytes(dir / "waited.bmp")) << "the same bytes as the file written after waiting";
    }
}

// The window's back buffer is drawn over in the frames after a read: each read keeps its own.
TEST_F(GlBackBufferRead, ReadsInFlightAreCollectedOldestFirstEachWithItsFrame)
{
    for (const bool intoWindow : {false, true}) {
        SCOPED_TRACE(intoWindow ? "drawn into the window" : "drawn offscreen");
        deviceBackBuffer = intoWindow;
        MakeWindow(16, 8);
        Open(16, 8);
        EXPECT_EQ(renderer->DrawsIntoWindow(), intoWindow);
        // One frame of its own colour per buffer.
        std::vector<D3DCOLOR> colours;
        for (int i = 0; i < gl::GlReadBack::kSlots; ++i)
            colours.push_back(0xFF000000u | std::uint32_t(40 * i + 20) << 16 | std::uint32_t(200 - 30 * i));
        for (D3DCOLOR colour : colours) {
            Frame(colour);
            ASSERT_TRUE(device->StartBackBufferRead());
            ASSERT_TRUE(device->Present());
        }
        Frame(0xFFFFFFFFu);
        EXPECT_EQ(device->BackBufferReadsPending(), gl::GlReadBack::kSlots);
        EXPECT_FALSE(device->StartBackBufferRead()) << "every buffer is in flight";
        for (D3DCOLOR colour : colours) {
            std::vector<std::uint32_t> read;
            int w = 0;
            int h = 0;
            ASSERT_TRUE(device->CollectBackBufferRead(read, w, h, true));
            EXPECT_TRUE(AllOf(read, colour)) << std::hex << colour;
        }
        std::vector<std::uint32_t> none;
        int w = 0;
        int h = 0;
        EXPECT_FALSE(device->CollectBackBufferRead(none, w, h, true));
        EXPECT_EQ(device->BackBufferReadsPending(), 0);
    }
}

// A lent read holds its buffer, mapped, until it is given back: the buffers started after
// it take the other slots, and the one given back is the first taken again.
TEST_F(GlBackBufferRead, ALentReadKeepsItsBufferUntilItIsGivenBack)
{
    Open(16, 8);
    Frame(kRed);
    ASSERT_TRUE(device->StartBackBufferRead());
    os::PixelRows rows;
    int slot = -1;
    ASSERT_TRUE(device->LendBackBufferRead(rows, slot, true));
    ASSERT_NE(rows.bytes, nullptr);
    EXPECT_EQ(rows.width, 16);
    EXPECT_EQ(rows.height, 8);
    EXPECT_EQ(device->BackBufferReadsPending(), 0);
    for (int i = 1; i < gl::GlReadBack::kSlots; ++i) {
        Frame(kGreen);
        ASSERT_TRUE(device->StartBackBufferRead());
    }
    EXPECT_FALSE(device->StartBackBufferRead()) << "the lent buffer is not taken while it is out";
    // The lent rows still hold the red frame after the green ones were read.
    std::vector<std::uint8_t> first(rows.bytes, rows.bytes + 4);
    EXPECT_EQ(first, (std::vector<std::uint8_t> {0xFF, 0x00, 0x00, 0xFF})) << "R, G, B, A";
    device->ReturnBackBufferRead(slot);
    Frame(kBlue);
    EXPECT_TRUE(device->StartBackBufferRead()) << "given back, taken again";
    while (device->BackBufferReadsPending() > 0) {
        std::vector<std::uint32_t> read;
        int w = 0;
        int h = 0;
        ASSERT_TRUE(device->CollectBackBufferRead(read, w, h, true));
    }
}

// As the ride drives it: P held for two frames and let go in the third.
TEST_F(GlBackBufferRead, TheLastFrameAskedForIsWrittenAfterPIsLetGo)
{
    Open(16, 8);
    TempDir dir;
    {
        ride::Snapshots snapshots(dir.Path(), false);
        const struct {
            D3DCOLOR colour;
            bool held;
        } frames[] = {{kRed, true}, {kGreen, true}, {kBlue, false}, {0xFFFFFFFFu, false}};
        for (const auto& frame : frames) {
            Frame(frame.colour);
            snapshots.AfterFrame(*device, frame.held);
            ASSERT_TRUE(device->Present());
        }
        EXPECT_EQ(device->BackBufferReadsPending(), 0) << "collected in the frames after P was let go";
        snapshots.Finish(*device);
        EXPECT_EQ(snapshots.Writer().GetCounts().failed, 0u);
        EXPECT_GE(snapshots.Writer().GetCounts().written, 1u);
    }
    EXPECT_EQ(FirstPixelOf(ReadBytes(dir / "zz.bmp")), kGreen) << "the last held frame, not a later one";
}

}  // namespace
}  // namespace gfx::gltest
