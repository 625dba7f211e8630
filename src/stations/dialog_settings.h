// What a start puts into the set-up dialog before it is shown (stations.conf, then the
// command line) and what "Go" keeps of it: the settings go in through the controls'
// own handlers, as if the user had typed and clicked them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/stations_file.h"

class frmParam;

namespace stations {

struct ScreenSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct DialogSettings {
    StationSettings stations;
    std::optional<ScreenSize> size;
};

// Into the loaded dialog, in the order a user would: the size boxes typed (each with its
// change handler), the address boxes typed, the network box clicked when it shows the
// other state, then the station's "Set" clicked, which binds Winsock1 to its address box.
// Without a station given, "Set" is clicked for North when `alwaysSet` (a start without
// the dialog binds as after a Set), else nothing.
void ApplyDialogSettings(frmParam& param, const DialogSettings& settings, bool alwaysSet);

// What "Go" keeps: the station, the network box and each address box that holds an
// address. A box that does not is left out, with one line in `problems` naming it.
StationSettings StationSettingsOf(const frmParam& param, std::vector<std::string>& problems);

}  // namespace stations
