// OpenGL for the renderer: the headers with the entry points Mesa exports, and the
// counter every GL call goes through, so tests and benchmarks can see redundant calls.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

namespace gfx::gl {

// Calls `function(args...)` and counts it: `gl(glEnable, GL_BLEND)`.
class GlCalls {
public:
    template <typename Function, typename... Args>
    auto operator()(Function function, Args... args)
    {
        ++m_count;
        return function(args...);
    }
    std::uint64_t Count() const { return m_count; }

private:
    std::uint64_t m_count = 0;
};

}  // namespace gfx::gl
