// The whole import: read the city (and a sky), place it for the ride, fit it to the ride's
// limits, and write the 3d-city/ it rides. False, with a message on standard error and
// nothing written, when any of that cannot be done.
#pragma once

#include "options.h"

namespace cityimport {

bool ImportCity(const Options& options);

}  // namespace cityimport
