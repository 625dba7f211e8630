// Texture benchmark: decodes 100 bitmaps of 256 × 256 from /tmp and makes a keyed,
// mip-mapped texture of each on a scripted device. Prints the total time and the
// process's peak resident memory.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/device/scripted_adapter.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/resources.h"

namespace {

constexpr int kFiles = 100;
constexpr int kSide = 256;

void Put(std::vector<char>& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(char(value >> (8 * i)));
}

// A 24-bit bitmap with a pattern that differs per file.
std::vector<char> Bitmap(int seed)
{
    const std::uint32_t dataSize = kSide * kSide * 3;
    std::vector<char> out {'B', 'M'};
    Put(out, 54 + dataSize, 4);
    Put(out, 0, 4);
    Put(out, 54, 4);
    for (std::uint32_t v : {40u, std::uint32_t(kSide), std::uint32_t(kSide)})
        Put(out, v, 4);
    Put(out, 1, 2);
    Put(out, 24, 2);
    for (std::uint32_t v : {0u, dataSize, 2835u, 2835u, 0u, 0u})
        Put(out, v, 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            Put(out, std::uint32_t((x * 7 + seed) ^ (y * 3)) * 0x010305u, 3);
    return out;
}

long PeakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::path("/tmp") / "kestrane_texture_bench";
    std::filesystem::create_directories(dir);
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back((dir / ("tex" + std::to_string(i) + ".bmp")).string());
        const std::vector<char> bytes = Bitmap(i);
        std::ofstream(files.back(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    auto script = std::make_shared<testkit::AdapterScript>();
    script->adapters.push_back(testkit::AdapterScript::TypicalAdapter());
    cls3dEngine engine;
    engine.UseAdapterSource([script] { return std::make_unique<testkit::ScriptedAdapterSource>(script); });
    const DisplayMode mode {800, 600, D3DFMT_X8R8G8B8};
    if (!IsTrue(engine.Initialize(nullptr)) || !IsTrue(engine.SetRes(&mode, 0, kFalse16))) {
        std::fprintf(stderr, "no scripted device\n");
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
    std::printf("peak RSS (VmHWM): %ld kB\n", PeakRssKb());
    std::filesystem::remove_all(dir);
    return loaded == kFiles ? 0 : 1;
}
