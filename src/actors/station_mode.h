// The station letter of this machine, "N", "S", "E" or "W": module state that the run loop
// copies from the set-up dialog and the rider reads to turn a received view to its side.
#pragma once

#include <string>

extern std::string StationMode;
