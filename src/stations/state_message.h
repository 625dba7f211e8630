// The rider-state text the North station sends to the other three once per frame: seven
// tagged numbers in the regional format, VV speed, _PX _PY _PZ position, _VX _VY _VZ view.
#pragma once

#include <string>

#include "platform/gfx/d3d_types.h"
#include "platform/os/number_text.h"

class frmParam;

std::string FormatStateMessage(float speed, D3DVECTOR pos, D3DVECTOR dirV, const os::NumberText& numberText);

// Only the North station sends, and only with network rendering ticked.
bool ShouldSendStateMessage(const frmParam& param, const std::string& stationMode);

// Through the dialog's socket to port 666 of South, East and West, in that order. A send
// that fails (an address box that holds no address) is dropped; the others still go.
void SendStateMessage(frmParam& param, const std::string& message);
