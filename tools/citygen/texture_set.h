// The city's textures: their file names (the map list order) and the painters that make
// their pixels. Names are lower case; the ride opens them through a case-blind resolver.
#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace citygen {

namespace tex {
inline constexpr const char* kWhite = "whiteb0.bmp";
inline constexpr const char* kRoad = "road0.bmp";
inline constexpr const char* kCrossing = "cross0.bmp";
inline constexpr const char* kPavement = "pave0.bmp";
inline constexpr const char* kGrass = "grass0.bmp";
inline constexpr const char* kRoofGravel = "roof0.bmp";
inline constexpr const char* kRoofTar = "roof1.bmp";
inline constexpr const char* kPlum = "plum0.bmp";  // must stay the eighth: the ride's stand-in texture
inline constexpr const char* kSky = "sky1.bmp";
inline constexpr const char* kFence = "_afence.bmp";
}  // namespace tex

// A facade family has a lit texture for sides facing ±x and a shaded one for ±z, since
// textured surfaces are drawn at full brightness and the light alone would not tell them apart.
struct FacadeNames {
    const char* lit;
    const char* shaded;
};
inline constexpr FacadeNames kFacades[] = {
    {"brick0.bmp", "brick1.bmp"},
    {"concr0.bmp", "concr1.bmp"},
    {"glass0.bmp", "glass1.bmp"},
    {"plast0.bmp", "plast1.bmp"},
};
inline constexpr int kFacadeCount = int(std::size(kFacades));
inline constexpr float kShadedFactor = 0.72f;

struct TextureFile {
    std::string name;
    Image image;
    bool alpha;  // stored as 32 bits with its alpha channel
};

// Every texture, in map-list order.
std::vector<TextureFile> PaintTextures();

// The painters, by family.
Image PaintFacade(int family, float shade);
Image PaintRoad();
Image PaintCrossing();
Image PaintPavement();
Image PaintGrass();
Image PaintRoof(bool gravel);
Image PaintSky();
Image PaintFence();
Image PaintWhite();
Image PaintPlum();

}  // namespace citygen
