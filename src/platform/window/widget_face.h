// The face the widgets draw with: the desktop's sans face as fontconfig names it, rendered
// by FreeType into Dear ImGui's font atlas at the size of a classic 8-point dialog font.
#pragma once

#include <optional>
#include <string>

#include "platform/gfx/fonts/gdi_font.h"

struct ImFontAtlas;

namespace window {

// The desktop's sans face; none when fontconfig has no face at all.
std::optional<gfx::fonts::FaceFile> DesktopSansFace();

// Fills an empty atlas with `face` at the widgets' size (Latin-1, Latin Extended-A and the
// common punctuation) and builds it. Without a face, or when its file does not load or
// FreeType refuses it, the atlas gets ImGui's built-in font instead. The family the atlas
// draws with; empty for the built-in font.
std::string BuildWidgetFont(ImFontAtlas& atlas, const std::optional<gfx::fonts::FaceFile>& face);

}  // namespace window
