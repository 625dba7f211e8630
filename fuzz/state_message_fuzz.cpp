// libFuzzer target: arbitrary bytes as a received rider-state text, cut and converted on
// its own in the C and the comma-decimal format and applied to a rider of either format on
// each of the four stations; errors are expected, a crash or a read outside the text is not.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "actors/Player.h"
#include "actors/station_mode.h"
#include "protocol/state_message.h"

namespace {

// Kept for the whole run, as a station's rider is.
Player* NewRider(const os::NumberText& format)
{
    auto* rider = new Player(format);
    rider->Initialize(0, 0);
    return rider;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const os::NumberText classic(".", ",");
    static const os::NumberText comma(",", ".");
    static const os::NumberText* const kFormats[] = {&classic, &comma};
    static Player* const riders[] = {NewRider(classic), NewRider(comma)};
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const os::NumberText* format : kFormats) {
        const ParsedState parsed = ParseStateMessage(text, *format);
        if (parsed.positionCount < 0 || parsed.positionCount > 3 || (parsed.Ok() && parsed.positionCount != 3))
            __builtin_trap();
    }

    static const char* const kStations[] = {"N", "S", "E", "W"};
    StationMode = kStations[size % 4];
    try {
        riders[size / 4 % 2]->DoEventsX(0.016f, 10.0f, text);
    } catch (const std::exception&) {
        // A failing text fails the step, as in the ride.
    }
    return 0;
}
