// Settings into the dialog through its handlers, and the dialog's state back as settings.
#include "stations/dialog_settings.h"

#include <array>

#include "stations/frmParam.h"

namespace stations {

namespace {

using Handler = void (frmParam::*)();

// Indexed by what StationIndex returns, so the order must stay that of kStationLetters: 'E' gives
// 2 and so opt_E_Click.
constexpr std::array<Handler, kStationCount> kSetClicks = {&frmParam::opt_N_Click, &frmParam::opt_S_Click,
                                                           &frmParam::opt_E_Click, &frmParam::opt_W_Click};

// Pointers into `param` itself, in the order of StationSettings::addresses, so one index serves
// both arrays.
std::array<std::string*, kStationCount> AddressBoxes(frmParam& param)
{
    return {&param.txtIP_N, &param.txtIP_S, &param.txtIP_E, &param.txtIP_W};
}

std::array<const std::string*, kStationCount> AddressBoxes(const frmParam& param)
{
    return {&param.txtIP_N, &param.txtIP_S, &param.txtIP_E, &param.txtIP_W};
}

}  // namespace

void ApplyDialogSettings(frmParam& param, const DialogSettings& settings, bool alwaysSet)
{
    if (settings.size) {
        // The text goes in first because the change handler parses it back into the record;
        // without a record it does nothing.
        param.txtResH = std::to_string(settings.size->width);
        param.txtResH_Change();
        param.txtResV = std::to_string(settings.size->height);
        param.txtResV_Change();
    }
    const std::array<std::string*, kStationCount> boxes = AddressBoxes(param);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (settings.stations.addresses[i])
            *boxes[i] = *settings.stations.addresses[i];
    // Compared as on or off, since any value but 0 counts as on. The value is set before the
    // handler, which derives the frame's enabled state from it.
    if (settings.stations.network && *settings.stations.network != (param.chknetValue != 0)) {
        param.chknetValue = *settings.stations.network ? 1 : 0;
        param.chknet_Click();
    }
    // Last: the bind takes the address box as it now stands.
    std::optional<int> station;
    if (settings.stations.station)
        station = StationIndex(std::string_view(&*settings.stations.station, 1));
    if (!station && alwaysSet)
        station = 0;
    if (station)
        (param.*kSetClicks[std::size_t(*station)])();
}

StationSettings StationSettingsOf(const frmParam& param, std::vector<std::string>& problems)
{
    StationSettings settings;
    // A sMode_P that is no station letter leaves the field empty, so a later save keeps the file's
    // line.
    if (const std::optional<int> station = StationIndex(param.sMode_P))
        settings.station = kStationLetters[std::size_t(*station)];
    // Filled in even when off, so that switching network rendering off is saved too and does not
    // pass for "not said".
    settings.network = param.chknetValue != 0;
    const std::array<const std::string*, kStationCount> boxes = AddressBoxes(param);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (IsStationAddress(*boxes[i]))
            settings.addresses[i] = *boxes[i];
        else
            problems.push_back(std::string("kestrane: \"") + QuotedForMessage(*boxes[i]) + "\" in " + kStationNames[i] +
                               "'s address box is not an address; it is not kept");
    }
    return settings;
}

}  // namespace stations
