// What both peer engines (bench/peer) take alike from the shipped city and the ride: the
// window, the two meshes and where the ride places them, the projection, the camera path of
// the ride benchmark's straight ride (bench/ride_bench.cpp --peer-path), the run's options,
// and a directory that names the city's files as the meshes spell them. Header only, of the
// standard library and `layout`: neither engine's headers come in here.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../bench_figures.h"
#include "layout/ride_layout.h"

namespace peer {

namespace fs = std::filesystem;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
const char* const kMeshNames[] = {"SKY1.x", "_ROCK_H.x"};
constexpr const char* kSkyMesh = "SKY1.x";

// Where the ride places the two meshes, in scene axes (y up, left-handed).
constexpr layout::Point kSkyPosition = layout::kSkyOrigin;
constexpr layout::Point kRockPosition = layout::kCityOrigin;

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

// The engine's own options, if any, go to `more` (false for a name it does not know).
inline std::optional<Options> ReadOptions(int argc, char** argv,
                                          bool (*more)(const std::string&, const char*) = nullptr)
{
    if (argc < 2)
        return std::nullopt;
    Options options;
    options.city = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!options.Take(argv[i], argv[i + 1]) && !(more && more(argv[i], argv[i + 1])))
            return std::nullopt;
    }
    if (!options.Valid())
        return std::nullopt;
    return options;
}

// The speed and view mode of default.dat: a float at byte 24, a little-endian int at 28.
inline std::optional<ShippedRecord> ReadShippedRecord(const fs::path& city)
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

inline std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The texture names a text .x file asks for, as written.
inline std::vector<std::string> TextureNames(const fs::path& mesh)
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

inline std::optional<fs::path> FindIgnoringCase(const fs::path& directory, const std::string& name)
{
    const std::string wanted = Lower(name);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
        if (Lower(entry.path().filename().string()) == wanted)
            return entry.path();
    return std::nullopt;
}

// The engines open textures by the names the meshes give, case and all, beside the mesh;
// the city's files may differ in case. A directory of links under exactly those names leaves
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

    // Irrlicht (and OSG's BMP reader) read no BMP with colour masks. A 32-bit one whose masks are the plain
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

// The ride's camera in frame `frame` (from 1), in scene axes: view mode 1 behind a rider
// riding straight on from its start. The ride places its camera one frame after the
// rider's position was read, and the rider first moves in the frame after the ride's first
// (whose frame time is 0), so the position of frame n is that after n - 3 frame times.
struct Camera {
    layout::Point eye;
    layout::Point target;
};
inline Camera CameraAt(int frame, float speed)
{
    const float y = kStartY + float(speed * kRideSecondsPerFrame * double(std::max(0, frame - 3)));
    return {{kStartX, 10.0f, y - 20.0f}, {kStartX, 0.0f, y + 30.0f}};
}

}  // namespace peer
