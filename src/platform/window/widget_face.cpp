// The widgets' font on ImGui's FreeType font builder; fontconfig's choice comes from the
// fonts layer.
#include "platform/window/widget_face.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace window {
namespace {

constexpr const char* kFamily = "sans-serif";
constexpr int kRegularWeight = 400;

// FreeType scales the face so that its ascender to descender spans this many pixels;
// rounded outwards, that is a cell of 13 (10 above the baseline, 3 below) for Liberation
// Sans and DejaVu Sans, the cell of a classic 8-point dialog font at 96 dpi. Liberation
// Sans, metric-compatible with the classic face, then has its 11-pixel em.
constexpr float kFacePixels = 12.0f;

// Latin-1, Latin Extended-A, dashes, quotes and the ellipsis, the euro sign. ImGui keeps
// the pointer: the table must outlive the atlas.
constexpr ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x2026, 0x20AC, 0x20AC, 0};

bool AddFace(ImFontAtlas& atlas, const gfx::fonts::FaceFile& face)
{
    std::ifstream in(face.path, std::ios::binary);
    const std::vector<char> bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty())
        return false;
    // The atlas frees the copy it is given with ImGui's allocator.
    void* data = IM_ALLOC(bytes.size());
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(data));
    ImFontConfig config;
    config.FontNo = face.index;
    config.FontDataOwnedByAtlas = true;
    return atlas.AddFontFromMemoryTTF(data, int(bytes.size()), kFacePixels, &config, kGlyphRanges) != nullptr;
}

}  // namespace

std::optional<gfx::fonts::FaceFile> DesktopSansFace()
{
    return gfx::fonts::FindFaceFile(kFamily, kRegularWeight, false);
}

std::string BuildWidgetFont(ImFontAtlas& atlas, const std::optional<gfx::fonts::FaceFile>& face)
{
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    if (face && AddFace(atlas, *face) && atlas.Build())
        return face->family;
    atlas.Clear();
    atlas.AddFontDefault();
    atlas.Build();
    return {};
}

}  // namespace window
