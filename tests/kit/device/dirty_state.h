// Comparing the dirty sets a device hands its renderer, and writing one out for a message
// ("rs27 tss1 world viewport"). Free of any test framework; kit/gtest/matchers.h turns the
// comparison into an assertion.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

#include "platform/gfx/device/device_state.h"

namespace testkit {

// Every part alike: the same render and stage-0 states, clip planes and flags marked.
inline bool SameMarks(const gfx::DirtyState& a, const gfx::DirtyState& b)
{
    return a.renderStates == b.renderStates && a.stage0States == b.stage0States && a.clipPlanes == b.clipPlanes &&
           a.world == b.world && a.view == b.view && a.projection == b.projection && a.lights == b.lights &&
           a.material == b.material && a.texture == b.texture && a.viewport == b.viewport &&
           a.vertexFormat == b.vertexFormat;
}

// The parts marked, by number where a part has many ("rs" render states, "tss" stage-0
// states), or "nothing".
inline std::string Describe(const gfx::DirtyState& dirty)
{
    std::ostringstream text;
    for (std::size_t i = 0; i < dirty.renderStates.size(); ++i) {
        if (dirty.renderStates[i])
            text << "rs" << i << ' ';
    }
    for (std::size_t i = 0; i < dirty.stage0States.size(); ++i) {
        if (dirty.stage0States[i])
            text << "tss" << i << ' ';
    }
    for (std::size_t i = 0; i < dirty.clipPlanes.size(); ++i) {
        if (dirty.clipPlanes[i])
            text << "clip" << i << ' ';
    }
    if (dirty.world)
        text << "world ";
    if (dirty.view)
        text << "view ";
    if (dirty.projection)
        text << "projection ";
    if (dirty.lights)
        text << "lights ";
    if (dirty.material)
        text << "material ";
    if (dirty.texture)
        text << "texture ";
    if (dirty.viewport)
        text << "viewport ";
    if (dirty.vertexFormat)
        text << "vertexFormat ";
    return text.str().empty() ? "nothing" : text.str();
}

}  // namespace testkit
