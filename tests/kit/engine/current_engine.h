// Which engine is current when a drawable draws: the one it registered with, another one
// made after it (and so current), or none at all. The drawable's own engine lives on in
// every case; a drawable must draw through it, whatever is current.
#pragma once

#include <array>
#include <optional>
#include <ostream>

#include "engine/cls3dEngine.h"

namespace testkit {

enum class Current {
    ItsEngine,
    AnotherEngine,
    NoEngine,
};

struct CurrentRow {
    const char* name;
    Current current;
};

inline constexpr std::array<CurrentRow, 3> kCurrentRows = {{
    {"ItsEngine", Current::ItsEngine},
    {"AnotherEngine", Current::AnotherEngine},
    {"NoEngine", Current::NoEngine},
}};

// Test frameworks print a row by its name.
inline void PrintTo(const CurrentRow& row, std::ostream* out)
{
    *out << row.name;
}

// Makes the row's case current: `other` holds the other engine (without a device) while
// it is the current one; an engine made and gone again leaves none current.
inline void MakeCurrent(Current current, std::optional<cls3dEngine>& other)
{
    if (current == Current::ItsEngine)
        return;
    other.emplace();
    if (current == Current::NoEngine)
        other.reset();
}

}  // namespace testkit
