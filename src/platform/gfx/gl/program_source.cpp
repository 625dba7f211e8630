// Writing the GLSL of a key. The vertex program places, lights and fogs each vertex in
// view space (the device's left-handed eye space: the eye at the origin looking along +z);
// the fragment program runs the texture stages, adds the specular colour and fogs.
#include "platform/gfx/gl/program_source.h"

#include "platform/gfx/device/d3d_constants.h"

namespace gfx::gl {

namespace {

// Used for declarations as well as reads: given a row count in place of a row, it writes an array
// size, so Row(kShadeUniform, kShadeRows) gives uShade[5].
std::string Row(const char* uniform, int row)
{
    return std::string(uniform) + "[" + std::to_string(row) + "]";
}

// Lights lie end to end in one array, kLightRows (7) rows apiece: the position (row 3) of light 1
// is uLights[10]. Whoever fills the array must keep the same layout.
std::string LightRowOf(int light, int row)
{
    return Row(kLightsUniform, light * kLightRows + row);
}

// Only arguments the operation reads count, so a source left over in an unused argument does not
// bring the specular colour in. The mask drops the modifier bits: a complemented specular argument
// still counts.
bool StagesRead(const ProgramKey& key, std::uint32_t source)
{
    for (int i = 0; i < key.stageCount; ++i) {
        const StageKey& stage = key.stages[std::size_t(i)];
        for (std::size_t a = 0; a < 3; ++a) {
            const bool colourReads = (ArgumentsRead(stage.colorOp) & (1u << a)) != 0;
            const bool alphaReads = (ArgumentsRead(stage.alphaOp) & (1u << a)) != 0;
            if ((colourReads && (stage.colorArgs[a] & D3DTA_SELECTMASK) == source) ||
                (alphaReads && (stage.alphaArgs[a] & D3DTA_SELECTMASK) == source)) {
                return true;
            }
        }
    }
    return false;
}

// Whether the fragment program reads the specular colour, and whether it varies (else it
// is black with an alpha of 1: unlit without a vertex specular colour, or lit without
// specular light or a specular alpha of the vertex's own).
bool SpecularRead(const ProgramKey& key)
{
    return key.specularEnable || StagesRead(key, D3DTA_SPECULAR);
}

// Both programs test this together with SpecularRead, so the fragment program reads
// gl_SecondaryColor just when the vertex program has written it. Change the test in one and the
// other must follow.
bool SpecularVaries(const ProgramKey& key)
{
    if (key.lit) {
        return key.specularEnable || key.specularSource == ColourSource::VertexSpecular;
    }
    return key.vertexSpecular != 0;
}

// "diffuse" and "specular" are locals of the vertex program's main, so the lighting text has to
// come after their declarations.
std::string MaterialColour(ColourSource source, int row)
{
    switch (source) {
    case ColourSource::VertexDiffuse:
        return "diffuse";
    case ColourSource::VertexSpecular:
        return "specular";
    default:
        return Row(kMaterialUniform, row);
    }
}

// One light's share of the ambient, diffuse and specular light at the vertex.
void WriteLight(std::string& out, const ProgramKey& key, int i)
{
    const auto row = [i](int r) { return LightRowOf(i, r); };
    const std::uint8_t type = key.lightTypes[std::size_t(i)];
    // The braces give each light its own scope; without them toLight, reach and the rest would be
    // declared twice with two lights.
    out += "    {\n";
    if (type == D3DLIGHT_DIRECTIONAL) {
        // The row holds the way the light shines, so the vector towards the light is its negative.
        // Having no position, the light has no range or attenuation either.
        out += "        vec3 toLight = -" + row(kLightDirection) + ".xyz;\n";
        out += "        float reach = 1.0;\n";
    } else {
        out += "        vec3 toLight = " + row(kLightPosition) + ".xyz - eye.xyz;\n";
        out += "        float dist = length(toLight);\n";
        // A vertex exactly at the light has no direction to it. The zero vector avoids a division
        // by zero and makes nDotL 0, which leaves the light's ambient share only.
        out += "        toLight = dist > 0.0 ? toLight / dist : vec3(0.0);\n";
        out += "        vec3 a = " + row(kLightAttenuation) + ".xyz;\n";
        out += "        float spread = a.x + a.y * dist + a.z * dist * dist;\n";
        // Beyond the range the light gives nothing. Within it, attenuations 1, 0, 0.01 at distance
        // 10 make spread 2 and reach 0.5. A spread of 0 is replaced by a tiny number, so the
        // quotient is huge but not a division by zero.
        out += "        float reach = dist <= " + row(kLightPosition) +
               ".w ? 1.0 / (spread == 0.0 ? 1.0e-30 : spread) : 0.0;\n";
    }
    if (type == D3DLIGHT_SPOT) {
        out += "        float rho = dot(-toLight, " + row(kLightDirection) + ".xyz);\n";
        out += "        float inner = " + row(kLightCones) + ".x;\n";
        out += "        float outer = " + row(kLightCones) + ".y;\n";
        // These are cosines, so the inner cone has the larger number. With inner 0.9, outer 0.5,
        // falloff 1 and rho 0.7 the factor is 0.2 / 0.4 = 0.5. When both cones are equal, one of
        // the first two tests catches every rho and the division by zero is not reached.
        out += "        reach *= rho > inner ? 1.0 : (rho <= outer ? 0.0 : pow((rho - outer) / (inner - outer), " +
               row(kLightDirection) + ".w));\n";
    }
    // Ambient light fades with reach but ignores the normal, so it also lights faces turned away.
    out += "        ambientLight += " + row(kLightAmbient) + ".rgb * reach;\n";
    out += "        float nDotL = dot(normal, toLight);\n";
    out += "        diffuseLight += " + row(kLightDiffuse) + ".rgb * (max(nDotL, 0.0) * reach);\n";
    // toEye is declared by WriteLighting under this same condition; the two tests must stay alike.
    if (key.specularEnable) {
        out += "        if (nDotL > 0.0) {\n";
        out += "            float nDotH = max(dot(normal, normalize(toEye + toLight)), 0.0);\n";
        out += "            float power = " + Row(kMaterialUniform, kMaterialPower) + ".x;\n";
        // GLSL leaves pow(0, 0) undefined, so a power of 0 is answered with 1 directly.
        out += "            specularLight += " + row(kLightSpecular) +
               ".rgb * ((power > 0.0 ? pow(nDotH, power) : 1.0) * reach);\n";
        out += "        }\n";
    }
    out += "    }\n";
}

// Emissive + ambient × (global ambient + lights' ambient) + diffuse × lights' diffuse,
// clamped; the specular colour apart.
void WriteLighting(std::string& out, const ProgramKey& key)
{
    // Without a normal the zero vector makes every nDotL 0: emissive and ambient light remain,
    // diffuse and specular light vanish.
    out += key.vertexNormal ? "    vec3 normal = gl_NormalMatrix * gl_Normal;\n" : "    vec3 normal = vec3(0.0);\n";
    if (key.normalizeNormals) {
        // A zero normal is left as it is, since normalising it would divide by zero.
        out += "    normal = dot(normal, normal) > 0.0 ? normalize(normal) : normal;\n";
    }
    if (key.specularEnable) {
        // The eye is the origin, so -eye.xyz points from the vertex to it. Without a local viewer
        // one direction, against the +z view, serves all vertices; for a vertex at (0, 0, 5) both
        // give (0, 0, -1).
        out += key.localViewer ? "    vec3 toEye = dot(eye.xyz, eye.xyz) > 0.0 ? normalize(-eye.xyz) : vec3(0.0);\n"
                               : "    vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
    }
    out += "    vec3 ambientLight = " + Row(kShadeUniform, kShadeAmbient) + ".rgb;\n";
    out += "    vec3 diffuseLight = vec3(0.0);\n";
    out += "    vec3 specularLight = vec3(0.0);\n";
    for (int i = 0; i < key.lightCount; ++i) {
        WriteLight(out, key, i);
    }
    const std::string md = MaterialColour(key.diffuseSource, kMaterialDiffuse);
    const std::string ma = MaterialColour(key.ambientSource, kMaterialAmbient);
    const std::string ms = MaterialColour(key.specularSource, kMaterialSpecular);
    const std::string me = MaterialColour(key.emissiveSource, kMaterialEmissive);
    // The alpha comes from the diffuse source alone; no light changes it. Clamping here means that
    // the clamped colours are what gets interpolated.
    out += "    gl_FrontColor = vec4(clamp(" + me + ".rgb + " + ma + ".rgb * ambientLight + " + md +
           ".rgb * diffuseLight, 0.0, 1.0), clamp(" + md + ".a, 0.0, 1.0));\n";
    // With specular lighting off this can still be written for the alpha's sake: specularLight
    // then stays 0, so the colour is black while the vertex's specular alpha passes through.
    if (SpecularRead(key) && SpecularVaries(key)) {
        const std::string alpha = key.specularSource == ColourSource::VertexSpecular ? "specular.a" : "1.0";
        out += "    gl_FrontSecondaryColor = vec4(clamp(" + ms + ".rgb * specularLight, 0.0, 1.0), " + alpha + ");\n";
    }
}

void WriteVertexFog(std::string& out, const ProgramKey& key)
{
    const std::string fog = Row(kShadeUniform, kShadeFog);
    // The factor is the share of the unfogged colour: 1 is no fog, 0 is fog alone. Here the vertex
    // supplies it ready made.
    if (key.fog == FogSource::SpecularAlpha) {
        out += "    gl_FogFragCoord = specular.a;\n";
        return;
    }
    // Table fog is worked out for each fragment in WriteFragmentFog, so it needs nothing from the
    // vertex.
    if (key.fog != FogSource::Vertex) {
        return;
    }
    // For a vertex at (3, 0, 4) the range is 5 and the plain depth 4.
    out += key.rangeFog ? "    float fogDepth = length(eye.xyz);\n" : "    float fogDepth = eye.z;\n";
    switch (key.fogMode) {
    case D3DFOG_EXP:
        out += "    gl_FogFragCoord = clamp(exp(-" + fog + ".z * fogDepth), 0.0, 1.0);\n";
        break;
    case D3DFOG_EXP2:
        out += "    float fogAmount = " + fog + ".z * fogDepth;\n";
        out += "    gl_FogFragCoord = clamp(exp(-fogAmount * fogAmount), 0.0, 1.0);\n";
        break;
    default:
        // Linear fog, also taken for a mode that is neither exponential. With start 10 and end 50,
        // w is 1/40, and a depth of 20 gives (50 - 20) / 40 = 0.75.
        out += "    gl_FogFragCoord = clamp((" + fog + ".y - fogDepth) * " + fog + ".w, 0.0, 1.0);\n";
        break;
    }
}

std::string VertexSource(const ProgramKey& key)
{
    std::string out = "#version 120\n";
    out += "uniform vec4 " + Row(kShadeUniform, kShadeRows) + ";\n";
    if (key.lit) {
        out += "uniform vec4 " + Row(kMaterialUniform, kMaterialRows) + ";\n";
        if (key.lightCount > 0) {
            out += "uniform vec4 " + Row(kLightsUniform, key.lightCount * kLightRows) + ";\n";
        }
    }
    if (key.vertexSpecular) {
        out += std::string("attribute vec4 ") + kSpecularAttribute + ";\n";
    }
    out += "void main()\n{\n";
    if (key.pretransformed) {
        // Screen pixels with the reciprocal of w: w brings back perspective-correct interpolation.
        out += "    float w = gl_Vertex.w > 0.0 ? 1.0 / gl_Vertex.w : 1.0;\n";
        // Scaling all four components leaves the position after the perspective division
        // unchanged.
        out += "    gl_Position = gl_ProjectionMatrix * vec4(gl_Vertex.xyz, 1.0) * w;\n";
    } else {
        // eye exists on this path only. Vertex fog, positioned lights and a local viewer read it,
        // so a pretransformed key must not ask for them.
        out += "    vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n";
        out += "    gl_Position = gl_ProjectionMatrix * eye;\n";
        // User clip planes are tested against this eye-space position.
        out += "    gl_ClipVertex = eye;\n";
    }
    // The bias is multiplied by w so that the division by w cancels it: a bias of 0.001 at w = 50
    // takes 0.05 off z, which is 0.001 of depth at any distance.
    out += "    gl_Position.z -= " + Row(kShadeUniform, kShadeDepth) + ".w * gl_Position.w;\n";
    // Both locals are declared for every key, with white and opaque black standing in for absent
    // colours, because lighting and fog name them without asking.
    out += key.vertexDiffuse ? "    vec4 diffuse = gl_Color;\n" : "    vec4 diffuse = vec4(1.0);\n";
    out += key.vertexSpecular ? std::string("    vec4 specular = ") + kSpecularAttribute + ";\n"
                              : "    vec4 specular = vec4(0.0, 0.0, 0.0, 1.0);\n";
    if (key.lit) {
        WriteLighting(out, key);
    } else {
        out += "    gl_FrontColor = diffuse;\n";
        if (SpecularRead(key) && SpecularVaries(key)) {
            out += "    gl_FrontSecondaryColor = specular;\n";
        }
    }
    // The coordinates go out by stage, not by set, so stages can share a set: stage 1 with set 0
    // gets gl_TexCoord[1] = gl_MultiTexCoord0.
    for (int i = 0; i < kProgramStages; ++i) {
        const std::uint8_t set = key.texCoordSets[std::size_t(i)];
        if (set != kNoTexCoords) {
            out += "    gl_TexCoord[" + std::to_string(i) + "] = gl_MultiTexCoord" + std::to_string(set) + ";\n";
        }
    }
    WriteVertexFog(out, key);
    out += "}\n";
    return out;
}

// Names a local that FragmentSource declares for sampled stages only, so a key whose stage uses
// its texture must mark that stage sampled.
std::string TextureName(int stage)
{
    return "texture" + std::to_string(stage);
}

// An argument as a vec4: its source, its alpha in every channel, and its complement.
std::string Argument(std::uint8_t arg, int stage)
{
    std::string value;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        value = "diffuse";
        break;
    case D3DTA_TEXTURE:
        value = TextureName(stage);
        break;
    case D3DTA_TFACTOR:
        value = Row(kShadeUniform, kShadeFactor);
        break;
    case D3DTA_SPECULAR:
        value = "specular";
        break;
    case D3DTA_TEMP:
        value = "temp";
        break;
    // D3DTA_CURRENT arrives here too.
    default:
        value = "current";
        break;
    }
    if (arg & D3DTA_ALPHAREPLICATE) {
        value += ".aaaa";
    }
    // Applied after the alpha replication: diffuse with both flags becomes (1.0 - diffuse.aaaa).
    if (arg & D3DTA_COMPLEMENT) {
        value = "(1.0 - " + value + ")";
    }
    return value;
}

// An operation on the channels `c` (".rgb" or ".a") of the arguments named `p` 0, 1, 2.
std::string Operation(std::uint8_t op, const std::string& c, const std::string& p, int stage)
{
    // For the colour channels these are c1.rgb and c2.rgb. The results carry no outer brackets,
    // which is fine as constructor arguments in WriteStage but not inside a larger expression.
    const std::string a = p + "1" + c;
    const std::string b = p + "2" + c;
    const std::string alphaOfA = p + "1.a";
    switch (op) {
    case D3DTOP_SELECTARG1:
        return a;
    case D3DTOP_SELECTARG2:
        return b;
    case D3DTOP_MODULATE:
        return a + " * " + b;
    case D3DTOP_MODULATE2X:
        return "2.0 * " + a + " * " + b;
    case D3DTOP_MODULATE4X:
        return "4.0 * " + a + " * " + b;
    case D3DTOP_ADD:
        return a + " + " + b;
    case D3DTOP_ADDSIGNED:
        return a + " + " + b + " - 0.5";
    case D3DTOP_ADDSIGNED2X:
        return "2.0 * (" + a + " + " + b + " - 0.5)";
    case D3DTOP_SUBTRACT:
        return a + " - " + b;
    case D3DTOP_ADDSMOOTH:
        return a + " + " + b + " - " + a + " * " + b;
    // mix(b, a, t) gives argument 1 at t = 1: a diffuse alpha of 0.25 takes a quarter of argument
    // 1 and three quarters of argument 2.
    case D3DTOP_BLENDDIFFUSEALPHA:
        return "mix(" + b + ", " + a + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA:
        return "mix(" + b + ", " + a + ", " + TextureName(stage) + ".a)";
    case D3DTOP_BLENDFACTORALPHA:
        return "mix(" + b + ", " + a + ", " + Row(kShadeUniform, kShadeFactor) + ".a)";
    // Argument 1 is added whole, its colour being already multiplied by the alpha.
    case D3DTOP_BLENDTEXTUREALPHAPM:
        return a + " + " + b + " * (1.0 - " + TextureName(stage) + ".a)";
    case D3DTOP_BLENDCURRENTALPHA:
        return "mix(" + b + ", " + a + ", current.a)";
    // Reads the texture of the following stage, which must therefore be sampled as well.
    case D3DTOP_PREMODULATE:
        return a + " * " + TextureName(stage + 1) + c;
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        return a + " + " + alphaOfA + " * " + b;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
        return a + " * " + b + " + " + alphaOfA;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return "(1.0 - " + alphaOfA + ") * " + b + " + " + a;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return "(1.0 - " + a + ") * " + b + " + " + alphaOfA;
    // Taking off 0.5 and multiplying by 4 equals expanding both colours to -1..1 first: (1, 0.5,
    // 0.5) with itself gives 4 * 0.25 = 1.
    case D3DTOP_DOTPRODUCT3:
        // The signed dot product of the colours, in every channel.
        return (c == ".a" ? "" : "vec3") + std::string("(4.0 * dot(") + p + "1.rgb - 0.5, " + p + "2.rgb - 0.5))";
    case D3DTOP_MULTIPLYADD:
        return p + "0" + c + " + " + a + " * " + b;
    case D3DTOP_LERP:
        return "mix(" + b + ", " + a + ", " + p + "0" + c + ")";
    default:
        return "current" + c;
    }
}

// A stage: the colour operation on the colour arguments (c0, c1, c2) and the alpha one on
// the alpha arguments (x0, x1, x2), clamped to 0..1 into current (or the temporary).
void WriteStage(std::string& out, const StageKey& stage, int i)
{
    out += "    {\n";
    // Arguments the operation ignores are not declared, so a texture named only there need not be
    // sampled.
    for (std::size_t a = 0; a < 3; ++a) {
        if (ArgumentsRead(stage.colorOp) & (1u << a)) {
            out += "        vec4 c" + std::to_string(a) + " = " + Argument(stage.colorArgs[a], i) + ";\n";
        }
        if (ArgumentsRead(stage.alphaOp) & (1u << a)) {
            out += "        vec4 x" + std::to_string(a) + " = " + Argument(stage.alphaArgs[a], i) + ";\n";
        }
    }
    const std::string colour = Operation(stage.colorOp, ".rgb", "c", i);
    const std::string alpha = Operation(stage.alphaOp, ".a", "x", i);
    const std::string target = stage.toTemp ? "temp" : "current";
    // Colour and alpha are assigned together, so neither operation sees the other's new result.
    // The clamp makes 0.7 + 0.6 reach the next stage as 1.
    out += "        " + target + " = clamp(vec4(" + colour + ", " + alpha + "), 0.0, 1.0);\n";
    out += "    }\n";
}

void WriteFragmentFog(std::string& out, const ProgramKey& key)
{
    if (key.fog == FogSource::None) {
        return;
    }
    if (key.fog == FogSource::Table) {
        const std::string depth = Row(kShadeUniform, kShadeDepth);
        const std::string fog = Row(kShadeUniform, kShadeFog);
        // Undoes the viewport's depth range and puts back the bias the vertex program took off.
        // With MinZ 0.5 and MaxZ 1, a depth of 0.75 becomes 0.5. Fog start and end are thus
        // compared with projected depth here, not eye distance.
        out += "    float fogDepth = (gl_FragCoord.z - " + depth + ".x) * " + depth + ".y + " + depth + ".z;\n";
        switch (key.fogMode) {
        case D3DFOG_EXP:
            out += "    float fogFactor = clamp(exp(-" + fog + ".z * fogDepth), 0.0, 1.0);\n";
            break;
        case D3DFOG_EXP2:
            out += "    float fogAmount = " + fog + ".z * fogDepth;\n";
            out += "    float fogFactor = clamp(exp(-fogAmount * fogAmount), 0.0, 1.0);\n";
            break;
        default:
            out += "    float fogFactor = clamp((" + fog + ".y - fogDepth) * " + fog + ".w, 0.0, 1.0);\n";
            break;
        }
    } else {
        out += "    float fogFactor = clamp(gl_FogFragCoord, 0.0, 1.0);\n";
    }
    // Only the colour is fogged; the alpha stays as the stages left it.
    out += "    colour.rgb = mix(" + Row(kShadeUniform, kShadeFogColour) + ".rgb, colour.rgb, fogFactor);\n";
}

std::string FragmentSource(const ProgramKey& key)
{
    std::string out = "#version 120\n";
    out += "uniform vec4 " + Row(kShadeUniform, kShadeRows) + ";\n";
    for (int i = 0; i < kProgramStages; ++i) {
        if (key.sampled[std::size_t(i)]) {
            out += "uniform sampler2D " + std::string(kTextureUniform) + std::to_string(i) + ";\n";
        }
    }
    out += "void main()\n{\n";
    out += "    vec4 diffuse = gl_Color;\n";
    out += SpecularVaries(key) && SpecularRead(key) ? "    vec4 specular = gl_SecondaryColor;\n"
                                                    : "    vec4 specular = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // Textures are sampled ahead of the stages, so a stage can also read the one after it.
    for (int i = 0; i < kProgramStages; ++i) {
        if (!key.sampled[std::size_t(i)]) {
            continue;
        }
        const std::uint8_t set = key.texCoordSets[std::size_t(i)];
        // A stage without coordinates samples at (0, 0), since the vertex program writes no
        // gl_TexCoord for it.
        const std::string at = set != kNoTexCoords ? "gl_TexCoord[" + std::to_string(i) + "].xy" : "vec2(0.0)";
        out +=
            "    vec4 " + TextureName(i) + " = texture2D(" + kTextureUniform + std::to_string(i) + ", " + at + ");\n";
    }
    // The first stage therefore finds the diffuse colour in current, and with no stages at all it
    // is the result.
    out += "    vec4 current = diffuse;\n";
    out += "    vec4 temp = vec4(0.0);\n";
    for (int i = 0; i < key.stageCount; ++i) {
        WriteStage(out, key.stages[std::size_t(i)], i);
    }
    // Whatever the last stages left in temp is dropped; only current is shown.
    out += "    vec4 colour = current;\n";
    if (key.specularEnable && SpecularVaries(key)) {
        // Added after the stages and before the fog, so that highlights fade into the fog too.
        out += "    colour.rgb = min(colour.rgb + specular.rgb, 1.0);\n";
    }
    WriteFragmentFog(out, key);
    out += "    gl_FragColor = colour;\n";
    out += "}\n";
    return out;
}

}  // namespace

ProgramSources ProgramSourcesFor(const ProgramKey& key)
{
    return {VertexSource(key), FragmentSource(key)};
}

}  // namespace gfx::gl
