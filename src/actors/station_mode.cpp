#include "actors/station_mode.h"

// North until the dialog says otherwise: the station that rides by itself.
std::string StationMode = "N";
