// libFuzzer target: arbitrary bytes as a received rider-state text, cut and converted on
// its own and applied to a rider on each of the four stations; errors are expected, a
// crash or a read outside the text is not.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "actors/Player.h"
#include "actors/station_mode.h"
#include "protocol/state_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const os::NumberText classic(".", ",");
    static Player* rider = [] {
        auto* player = new Player(classic);
        player->Initialize(0, 0);
        return player;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const ParsedState parsed = ParseStateMessage(text, classic);
    if (parsed.positionCount < 0 || parsed.positionCount > 3 || (parsed.Ok() && parsed.positionCount != 3))
        __builtin_trap();

    static const char* const kStations[] = {"N", "S", "E", "W"};
    StationMode = kStations[size % 4];
    try {
        rider->DoEventsX(0.016f, 10.0f, text);
    } catch (const std::exception&) {
        // A failing text fails the step, as in the ride.
    }
    return 0;
}
