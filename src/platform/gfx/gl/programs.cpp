// Compiling and linking the programs of keys, and finding their uniforms.
#include "platform/gfx/gl/programs.h"

#include <cassert>
#include <cstdio>
#include <string>

#include "platform/gfx/gl/program_source.h"

namespace gfx::gl {

namespace {

// A source that does not compile is a fault of the generator: said once, on standard error.
void TellFailure(GlCalls& gl, GLuint object, bool isProgram, const std::string& source)
{
    // The length GL reports includes the closing zero. At least one byte is kept, so that an
    // absent log prints as an empty string.
    GLint length = 0;
    gl(isProgram ? glGetProgramiv : glGetShaderiv, object, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(length > 0 ? length : 1), '\0');
    gl(isProgram ? glGetProgramInfoLog : glGetShaderInfoLog, object, GLsizei(log.size()), nullptr, log.data());
    std::fprintf(stderr, "kestrane: a generated GL program does not build:\n%s\n%s\n", log.c_str(), source.c_str());
    // Builds without assertions go on from here, so callers still clean up and report the failure.
    assert(!"a generated GL program does not build");
}

// Returns 0 on failure; otherwise the caller owns the shader and must delete it.
GLuint Compile(GlCalls& gl, GLenum type, const std::string& source)
{
    const GLuint shader = gl(glCreateShader, type);
    const GLchar* text = source.c_str();
    // The null lengths mean the text ends at its zero. GL copies it during the call, so it need
    // not outlive it.
    gl(glShaderSource, shader, 1, &text, nullptr);
    gl(glCompileShader, shader);
    GLint compiled = GL_FALSE;
    gl(glGetShaderiv, shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        TellFailure(gl, shader, false, source);
        gl(glDeleteShader, shader);
        return 0;
    }
    return shader;
}

}  // namespace

GlProgram* GlPrograms::Use(const ProgramKey& key)
{
    auto found = m_programs.find(key);
    if (found == m_programs.end()) {
        // A failed program is stored too, with name 0, so a key that cannot be built is not
        // compiled again at each draw.
        found = m_programs.emplace(key, Make(key)).first;
    }
    GlProgram& program = found->second;
    if (program.name == 0) {
        return nullptr;
    }
    m_context->state.UseProgram(program.name);
    // The pointer stays good when more programs are added: an unordered_map does not move its
    // elements.
    return &program;
}

void WarmUpProgramBuilder(GlCalls& gl)
{
    // A default key will do, as the program is not kept for drawing. It is never made current
    // either, so the recorded GL state stays true.
    const ProgramSources sources = ProgramSourcesFor(ProgramKey {});
    const GLuint vertex = Compile(gl, GL_VERTEX_SHADER, sources.vertex);
    const GLuint fragment = Compile(gl, GL_FRAGMENT_SHADER, sources.fragment);
    if (vertex != 0 && fragment != 0) {
        const GLuint program = gl(glCreateProgram);
        gl(glAttachShader, program, vertex);
        gl(glAttachShader, program, fragment);
        gl(glLinkProgram, program);
        gl(glDeleteProgram, program);
    }
    // GL ignores a delete of 0, so this also serves when a compile failed.
    gl(glDeleteShader, vertex);
    gl(glDeleteShader, fragment);
}

GlProgram GlPrograms::Make(const ProgramKey& key)
{
    GlCalls& gl = m_context->calls;
    const ProgramSources sources = ProgramSourcesFor(key);
    GlProgram made;
    const GLuint vertex = Compile(gl, GL_VERTEX_SHADER, sources.vertex);
    const GLuint fragment = Compile(gl, GL_FRAGMENT_SHADER, sources.fragment);
    // Both shaders are compiled before this test, so faults in either are told in one go.
    if (vertex == 0 || fragment == 0) {
        gl(glDeleteShader, vertex);
        gl(glDeleteShader, fragment);
        return made;
    }
    const GLuint program = gl(glCreateProgram);
    gl(glAttachShader, program, vertex);
    gl(glAttachShader, program, fragment);
    // Must come before the link, which is when attribute locations are fixed.
    gl(glBindAttribLocation, program, kSpecularAttributeIndex, kSpecularAttribute);
    gl(glLinkProgram, program);
    // The program keeps what it needs; the shaders go with it.
    gl(glDeleteShader, vertex);
    gl(glDeleteShader, fragment);
    GLint linked = GL_FALSE;
    gl(glGetProgramiv, program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        TellFailure(gl, program, true, sources.vertex + sources.fragment);
        gl(glDeleteProgram, program);
        return made;
    }
    made.name = program;
    // The order must match the locations, rows and versions of GlProgram, which share one index.
    const char* blocks[kUniformBlocks] = {kLightsUniform, kMaterialUniform, kShadeUniform};
    // The light rows follow the size declared in the vertex source: two lights make 14 rows, none
    // makes 0.
    const GLsizei rows[kUniformBlocks] = {key.lightCount * kLightRows, kMaterialRows, kShadeRows};
    for (int i = 0; i < kUniformBlocks; ++i) {
        // A block the program does not use gets location -1, which GL's uniform calls ignore.
        made.locations[std::size_t(i)] = gl(glGetUniformLocation, program, blocks[i]);
        made.rows[std::size_t(i)] = rows[i];
    }
    // Each stage's sampler reads the texture unit of its own number, for good.
    m_context->state.UseProgram(program);
    // glUniform1i writes to the program in use, hence the switch just before.
    for (int stage = 0; stage < kProgramStages; ++stage) {
        const std::string sampler = kTextureUniform + std::to_string(stage);
        const GLint location = gl(glGetUniformLocation, program, sampler.c_str());
        // Stages that are not sampled declare no sampler and have no location.
        if (location >= 0) {
            gl(glUniform1i, location, stage);
        }
    }
    return made;
}

}  // namespace gfx::gl
