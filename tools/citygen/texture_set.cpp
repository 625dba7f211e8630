// The map-list order of the textures.
#include "texture_set.h"

namespace citygen {

// Paints every texture into memory and returns them with their file names. The caller writes them
// and lists their names in this order, so moving or inserting an entry changes the map list.
std::vector<TextureFile> PaintTextures()
{
    std::vector<TextureFile> files;
    files.push_back({tex::kWhite, PaintWhite(), false});
    files.push_back({tex::kRoad, PaintRoad(), false});
    files.push_back({tex::kCrossing, PaintCrossing(), false});
    files.push_back({tex::kPavement, PaintPavement(), false});
    files.push_back({tex::kGrass, PaintGrass(), false});
    files.push_back({tex::kRoofGravel, PaintRoof(true), false});
    files.push_back({tex::kRoofTar, PaintRoof(false), false});
    // Seven entries must precede this one to keep it eighth.
    files.push_back({tex::kPlum, PaintPlum(), false});
    // Both versions of a family start from the same seed, so their bricks and lit windows match
    // and only the brightness differs.
    for (int family = 0; family < kFacadeCount; ++family) {
        files.push_back({kFacades[family].lit, PaintFacade(family, 1.0f), false});
        files.push_back({kFacades[family].shaded, PaintFacade(family, kShadedFactor), false});
    }
    files.push_back({tex::kSky, PaintSky(), false});
    files.push_back({tex::kFence, PaintFence(), true});
    return files;
}

}  // namespace citygen
