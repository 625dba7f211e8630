// The generated programs of a context: one per key, compiled and linked the first time
// its key is drawn with and kept until the context goes. Each remembers which version of
// each uniform block it was last given, so a block goes to a program only after a change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/gfx/gl/objects.h"
#include "platform/gfx/gl/program_key.h"

namespace gfx::gl {

// The uniform blocks, in this order: lights, material, shade.
inline constexpr int kUniformBlocks = 3;

struct GlProgram {
    GLuint name = 0;  // 0: the sources did not compile or link
    std::array<GLint, kUniformBlocks> locations {-1, -1, -1};
    std::array<GLsizei, kUniformBlocks> rows {};            // vec4 rows of each block it reads
    std::array<std::uint64_t, kUniformBlocks> versions {};  // 0: never given
};

class GlPrograms {
public:
    explicit GlPrograms(std::shared_ptr<GlContext> context) : m_context(std::move(context)) { }
    GlPrograms(const GlPrograms&) = delete;
    GlPrograms& operator=(const GlPrograms&) = delete;

    // The program of `key`, made now if it is new; in use once this returns (none when it
    // cannot be made).
    GlProgram* Use(const ProgramKey& key);
    std::size_t Count() const { return m_programs.size(); }

private:
    GlProgram Make(const ProgramKey& key);

    std::shared_ptr<GlContext> m_context;
    std::unordered_map<ProgramKey, GlProgram, ProgramKeyHash> m_programs;
};

// Builds one generated program in the current context and deletes it: a driver does much
// of its own setting-up on its first program, and this lets that happen ahead, at a
// moment nobody waits for.
void WarmUpProgramBuilder(GlCalls& gl);

}  // namespace gfx::gl
