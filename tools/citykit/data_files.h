// The small data files of 3d-city: the shipped settings record and the map list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace citykit {

inline constexpr float kShippedSpeed = 10.0f;  // metres per second

// default.dat: 1024 × 768 X8R8G8B8, no anti-aliasing, anisotropic filtering off,
// the rider at `speed`, the view from behind the rider.
std::vector<std::uint8_t> DefaultSettingsBytes(float speed = kShippedSpeed);

// MAPLST.TXT: the count, then one name per line (CRLF, as the file has always been).
std::string FormatMapList(const std::vector<std::string>& names);

}  // namespace citykit
