// Texture benchmark: decodes 100 bitmaps of 256 × 256 from /tmp and makes a keyed,
// mip-mapped texture of each on a scripted device. Prints the total time and the
// process's peak resident memory.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/engine/scripted_engine.h"
#include "kit/host/files.h"
#include "kit/host/require.h"
#include "kit/pictures/bmp_fixture.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/resources.h"

namespace {

constexpr int kFiles = 100;
constexpr int kSide = 256;

// A 24-bit bitmap with a pattern that differs per file; row y counts from the bottom.
bmp_fixture::Bytes Bitmap(int seed)
{
    std::vector<std::uint32_t> pixels;
    for (int top = 0; top < kSide; ++top) {
        const int y = kSide - 1 - top;
        for (int x = 0; x < kSide; ++x)
            pixels.push_back(std::uint32_t((x * 7 + seed) ^ (y * 3)) * 0x010305u);
    }
    return bmp_fixture::TrueColour(kSide, kSide, 24, pixels);
}

}  // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::path("/tmp") / "kestrane_texture_bench";
    std::filesystem::create_directories(dir);
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back((dir / ("tex" + std::to_string(i) + ".bmp")).string());
        testkit::WriteBytes(files.back(), Bitmap(i));
    }

    std::unique_ptr<ScriptedEngine> scripted;
    try {
        scripted = std::make_unique<ScriptedEngine>(800, 600);
    } catch (const testkit::SetUpFailed& failed) {
        std::fprintf(stderr, "no scripted device: %s\n", failed.what());
        return 1;
    }

    std::vector<std::unique_ptr<gfx::Texture>> textures;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& file : files)
        textures.push_back(LoadTextureFile(file, 0xFF000000, 0, kFalse16));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    int loaded = 0;
    for (const auto& t : textures)
        loaded += t != nullptr;
    std::printf("textures: %d of %d (%dx%d, full mip chain, A1R5G5B5)\n", loaded, kFiles, kSide, kSide);
    std::printf("total: %.1f ms (%.2f ms per texture)\n", ms, ms / kFiles);
    std::printf("peak RSS (VmHWM): %ld kB\n", bench::PeakRssKib());
    std::filesystem::remove_all(dir);
    return loaded == kFiles ? 0 : 1;
}
