// The small moped the main window shows at its top-left and the desktop icon is made of,
// drawn in code on the main window's grey.
#pragma once

#include "platform/picture/picture.h"

namespace art {

inline constexpr int kMopedWidth = 38;
inline constexpr int kMopedHeight = 36;
// The grey the moped stands on: the main window's own, so that the picture sits in it
// without an edge, and the ground the icon leaves transparent.
inline constexpr picture::Rgb kMopedGround {127, 127, 127};

picture::Picture MopedPicture();

}  // namespace art
