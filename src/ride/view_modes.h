// Where the camera stands relative to the rider, by the view mode of the settings record.
// Reads the rider in rider axes (z up) and writes engine axes (y up).
#pragma once

#include <cstdint>

#include "platform/gfx/device/d3d_types.h"

// Uses mdlKes::SettingsRecord.ViewMode.
void PlaceCamera(const D3DVECTOR& P, const D3DVECTOR& D, D3DVECTOR& CamPos, D3DVECTOR& CamDest);
// The same for a given mode; a mode outside 0..7 leaves both points as they are.
void PlaceCamera(std::int32_t viewMode, const D3DVECTOR& P, const D3DVECTOR& D, D3DVECTOR& CamPos, D3DVECTOR& CamDest);
