// kestrane-icon OUTPUT_DIR: writes the desktop icon, the main window's moped picture on a
// transparent ground, as OUTPUT_DIR/hicolor/<size>x<size>/apps/kestrane.png for each
// size of the icon theme it is installed into. Pixels are repeated, never blended, so the
// small picture stays sharp.
#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "art/moped_picture.h"

namespace {

namespace fs = std::filesystem;

struct Size {
    int pixels;
    int scale;  // each picture pixel is scale × scale icon pixels, centred
};
constexpr Size kSizes[] = {{48, 1}, {128, 3}, {256, 6}};

bool IsGround(const std::uint8_t* p)
{
    return p[0] == art::kMopedGround.r && p[1] == art::kMopedGround.g && p[2] == art::kMopedGround.b;
}

std::vector<std::uint8_t> Icon(const picture::Picture& picture, Size size)
{
    std::vector<std::uint8_t> icon(std::size_t(size.pixels) * std::size_t(size.pixels) * 4, 0);
    const int left = (size.pixels - picture.width * size.scale) / 2;
    const int top = (size.pixels - picture.height * size.scale) / 2;
    for (int y = 0; y < picture.height * size.scale; ++y) {
        for (int x = 0; x < picture.width * size.scale; ++x) {
            const std::uint8_t* from =
                &picture.rgba[(std::size_t(y / size.scale) * std::size_t(picture.width) + std::size_t(x / size.scale)) *
                              4];
            if (IsGround(from))
                continue;
            std::uint8_t* to = &icon[(std::size_t(top + y) * std::size_t(size.pixels) + std::size_t(left + x)) * 4];
            std::copy(from, from + 4, to);
        }
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrane-icon OUTPUT_DIR\n");
        return 2;
    }
    const picture::Picture picture = art::MopedPicture();
    for (const Size size : kSizes) {
        const std::string name = std::to_string(size.pixels) + "x" + std::to_string(size.pixels);
        const fs::path directory = fs::path(argv[1]) / "hicolor" / name / "apps";
        std::error_code error;
        fs::create_directories(directory, error);
        const fs::path file = directory / "kestrane.png";
        const std::vector<std::uint8_t> icon = Icon(picture, size);
        if (error || !stbi_write_png(file.c_str(), size.pixels, size.pixels, 4, icon.data(), size.pixels * 4)) {
            std::fprintf(stderr, "kestrane-icon: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
