// citygen OUTPUT_DIR: writes OUTPUT_DIR/3d-city/ with the shipped settings, the map list,
// its textures, the sky and the city cell. The same bytes on every run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "city_plan.h"
#include "citykit/data_files.h"
#include "citykit/sky_box.h"
#include "citykit/x_file.h"
#include "platform/os/bmp_file.h"
#include "texture_set.h"

namespace {

namespace fs = std::filesystem;

// Opening, writing and closing all leave their failures in the stream's state, so the one test at
// the end covers a missing directory as well as a full disk.
bool WriteFile(const fs::path& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    // Closed by hand because the last buffered bytes may only reach the disk here; left to the
    // destructor, their failure would go unnoticed.
    out.close();
    if (!out) {
        std::fprintf(stderr, "citygen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool WriteText(const fs::path& path, const std::string& text)
{
    return WriteFile(path, text.data(), text.size());
}
bool WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    return WriteFile(path, bytes.data(), bytes.size());
}

// Writes the textures in the order PaintTextures gives them and appends each name once its file is
// written. The map list is formatted from `names`, so this order becomes the list's order.
bool WriteTextures(const fs::path& dir, std::vector<std::string>& names)
{
    std::vector<std::uint8_t> bytes;
    for (const citygen::TextureFile& file : citygen::PaintTextures()) {
        const std::uint32_t* pixels = file.image.Pixels().data();
        const int w = file.image.Width(), h = file.image.Height();
        const bool encoded =
            file.alpha ? os::EncodeBmp32WithAlpha(pixels, w, h, bytes) : os::EncodeBmp24(pixels, w, h, bytes);
        if (!encoded) {
            std::fprintf(stderr, "citygen: %s: no BMP file holds %d x %d pixels\n", file.name.c_str(), w, h);
            return false;
        }
        if (!WriteBytes(dir / file.name, bytes))
            return false;
        names.push_back(file.name);
    }
    return true;
}

// The counts are printed before the write, so they appear even when the file then fails.
bool WriteMesh(const fs::path& path, const citykit::MeshBuilder& mesh, const char* name)
{
    std::printf("citygen: %s: %zu vertices, %zu faces, %zu materials\n", path.filename().c_str(),
                mesh.Positions().size(), mesh.Faces().size(), mesh.Textures().size());
    return WriteText(path, citykit::FormatXFile(mesh.ToMesh(), name));
}

// Well inside the far plane from anywhere in the city, about the scene origin.
citykit::MeshBuilder BuildSky()
{
    return citykit::BuildSkyBox({{0, 0, 0}, 60000, 0, citygen::tex::kSky});
}

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 when a directory or file cannot be made, 0 on
// success.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: citygen OUTPUT_DIR\n");
        return 2;
    }
    const fs::path dir = fs::path(argv[1]) / "3d-city";
    std::error_code error;
    fs::create_directories(dir, error);
    // The error code is tested, not the return value, which is also false when the directory
    // already exists.
    if (error) {
        std::fprintf(stderr, "citygen: cannot make %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }
    std::vector<std::string> names;
    // The order matters: WriteTextures fills `names` before FormatMapList reads it, and &&
    // guarantees that sequence. The first failure skips the rest; files already written stay.
    const bool written = WriteBytes(dir / "default.dat", citykit::DefaultSettingsBytes()) &&
                         WriteTextures(dir, names) && WriteText(dir / "MAPLST.TXT", citykit::FormatMapList(names)) &&
                         WriteMesh(dir / "SKY1.x", BuildSky(), "Sky") &&
                         WriteMesh(dir / "_ROCK_H.x", citygen::BuildCity(), "City");
    return written ? 0 : 1;
}
