// The GLSL 1.20 sources of the program for a key: the fixed-function rules of lighting,
// fog, the texture stages and the specular colour written out for exactly the states the
// key names, and the layout of the uniforms they read.
#pragma once

#include <string>

#include "platform/gfx/gl/program_key.h"

namespace gfx::gl {

// The uniform arrays of vec4 the programs read, and what each row holds.
inline constexpr const char* kLightsUniform = "uLights";
inline constexpr const char* kMaterialUniform = "uMaterial";
inline constexpr const char* kShadeUniform = "uShade";
// Sampler of stage i: kTextureUniform followed by i, on texture unit i.
inline constexpr const char* kTextureUniform = "uTexture";
// The specular colour of a vertex, as a generic attribute (the conventional secondary
// colour has no alpha, and the alpha carries fog).
inline constexpr const char* kSpecularAttribute = "aSpecular";
inline constexpr unsigned kSpecularAttributeIndex = 6;

// Per light, in view space.
enum LightRow : int {
    kLightDiffuse,
    kLightSpecular,
    kLightAmbient,
    kLightPosition,     // xyz, w: Range
    kLightDirection,    // xyz the way it shines (unit length), w: Falloff
    kLightAttenuation,  // Attenuation0, 1, 2
    kLightCones,        // cos(Theta / 2), cos(Phi / 2)
    kLightRows,
};

enum MaterialRow : int {
    kMaterialDiffuse,
    kMaterialAmbient,
    kMaterialSpecular,
    kMaterialEmissive,
    kMaterialPower,  // x
    kMaterialRows,
};

enum ShadeRow : int {
    kShadeAmbient,    // D3DRS_AMBIENT
    kShadeFog,        // start, end, density, 1 / (end - start)
    kShadeDepth,      // viewport MinZ, 1 / (MaxZ - MinZ), z-bias in projected depth, z-bias in clip z per w
    kShadeFogColour,  // D3DRS_FOGCOLOR
    kShadeFactor,     // D3DRS_TEXTUREFACTOR
    kShadeRows,
};

struct ProgramSources {
    std::string vertex;
    std::string fragment;
};

ProgramSources ProgramSourcesFor(const ProgramKey& key);

}  // namespace gfx::gl
