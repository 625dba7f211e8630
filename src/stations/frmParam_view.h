// The set-up dialog's window: draws the frmParam model with the widget layer and turns
// clicks and keystrokes into the model's handlers.
#pragma once

#include <functional>

#include "platform/window/widgets.h"

class frmParam;

namespace stations {

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kParamWidthTwips = 9945;
inline constexpr int kParamHeightTwips = 6525;

// A place given in twips, in pixels (to the nearest pixel).
constexpr window::Place TwipsPlace(int left, int top, int width, int height)
{
    auto px = [](int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; };
    return {px(left), px(top), px(width), px(height)};
}

// One frame of the dialog on `form`.
void DrawParam(window::Form& form, frmParam& param);

// Shows the dialog and waits until "Go" hides it, the window is closed or `endRequested`
// says so; closing it unloads the dialog. True when it ended by "Go".
bool ShowModal(frmParam& param, const std::function<bool()>& endRequested = {});

}  // namespace stations
