// The run loop's guard: a step that fails, by any error at all, is abandoned without a
// message and the loop goes on with the next step. Null module references count as failures.
#pragma once

#include <stdexcept>

namespace ride {

template <class Step>
void Guarded(Step&& step) noexcept
{
    try {
        step();
    } catch (...) { }
}

// The object behind a reference that start-up or set-up should have filled.
template <class T>
T& Need(T* object)
{
    if (!object)
        throw std::logic_error("missing ride object");
    return *object;
}

}  // namespace ride
