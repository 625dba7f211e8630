// The state of a fresh fixed-function device, and the "everything changed" mark that a
// renderer receives after creation or a reset.
#include "platform/gfx/device/device_state.h"

#include <bit>
#include <utility>

#include "platform/gfx/device/d3d_constants.h"

namespace gfx {

namespace {

// The values fill the cells row by row from _11 to _44, which puts the ones on the diagonal.
constexpr D3DMATRIX kIdentity {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Float-valued states hold the float's bits.
constexpr std::uint32_t Bits(float value)
{
    // Bits(1.0f) is 0x3F800000. An ordinary conversion would store the integer 1, which read back
    // as a float is almost zero.
    return std::bit_cast<std::uint32_t>(value);
}

// Render states the device keeps but nothing of ours sets by name.
constexpr std::uint32_t kRsPointSizeMin = 155;
constexpr std::uint32_t kRsPointScaleA = 158;
constexpr std::uint32_t kRsPatchSegments = 164;
constexpr std::uint32_t kRsPointSizeMax = 166;
constexpr std::uint32_t kRsBlendOp = 171;
// A value for kRsBlendOp, whereas the constants above are state numbers that index the render
// state array.
constexpr std::uint32_t kBlendOpAdd = 1;

// Stage states likewise.
constexpr std::uint32_t kTssAddressW = 25;

// Every render state whose default is not 0.
constexpr std::pair<std::uint32_t, std::uint32_t> kRenderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, 1},
    {D3DRS_LASTPIXEL, 1},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_FOGSTART, Bits(0.0f)},
    {D3DRS_FOGEND, Bits(1.0f)},
    {D3DRS_FOGDENSITY, Bits(1.0f)},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_CLIPPING, 1},
    {D3DRS_LIGHTING, 1},
    {D3DRS_COLORVERTEX, 1},
    {D3DRS_LOCALVIEWER, 1},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_POINTSIZE, Bits(1.0f)},
    {kRsPointSizeMin, Bits(1.0f)},
    {kRsPointScaleA, Bits(1.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, 1},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {kRsPatchSegments, Bits(1.0f)},
    {kRsPointSizeMax, Bits(64.0f)},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {kRsBlendOp, kBlendOpAdd},
};

// Stage states alike on every stage and not 0; the operations and the coordinate
// index differ per stage and are set apart.
constexpr std::pair<std::uint32_t, std::uint32_t> kStageStateDefaults[] = {
    {D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_COLORARG2, D3DTA_CURRENT},   {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {D3DTSS_ALPHAARG2, D3DTA_CURRENT}, {D3DTSS_ADDRESSU, D3DTADDRESS_WRAP}, {D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
    {D3DTSS_MAGFILTER, D3DTEXF_POINT}, {D3DTSS_MINFILTER, D3DTEXF_POINT},   {D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {D3DTSS_MAXANISOTROPY, 1},         {kTssAddressW, D3DTADDRESS_WRAP},    {D3DTSS_COLORARG0, D3DTA_CURRENT},
    {D3DTSS_ALPHAARG0, D3DTA_CURRENT}, {D3DTSS_RESULTARG, D3DTA_CURRENT},
};

std::uint32_t NonNegative(std::int32_t value)
{
    // A plain cast would turn -1 into 4294967295; here negative sizes become 0.
    return value > 0 ? std::uint32_t(value) : 0u;
}

}  // namespace

void DirtyState::MarkAll()
{
    // set() without arguments raises every bit. Each group of state needs its mark here: one left
    // out would not be reported as changed after a reset, and the renderer could go on drawing
    // with the old value.
    renderStates.set();
    stage0States.set();
    world = true;
    view = true;
    projection = true;
    lights = true;
    material = true;
    texture = true;
    viewport = true;
    clipPlanes.set();
    vertexFormat = true;
}

DeviceState DeviceState::Defaults(const PresentParameters& parameters)
{
    // The tables list only defaults that are not 0, so all other states rely on a new DeviceState
    // starting out zeroed.
    DeviceState state;
    for (const auto& [number, value] : kRenderStateDefaults) {
        // The number indexes the array directly, so every entry in the table must stay within its
        // size.
        state.renderStates[number] = value;
    }
    // Kept out of the table because it depends on the parameters: depth testing starts on only if
    // the device is created with its own depth buffer. A reset with other parameters can therefore
    // change this default.
    state.renderStates[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;

    for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
        // A reference, since writes to a copy would be lost.
        auto& stageStates = state.stageStates[stage];
        for (const auto& [type, value] : kStageStateDefaults) {
            stageStates[type] = value;
        }
        // Stage 0 multiplies the texture colour by the current colour, which on the first stage is
        // the diffuse one, and takes alpha from the texture alone. Later stages are off, so a
        // second texture has no effect until a caller sets that stage's operations.
        stageStates[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        stageStates[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        // Stage 0 reads coordinate set 0, stage 1 reads set 1 and so on, which is why this is not
        // in the shared table.
        stageStates[D3DTSS_TEXCOORDINDEX] = stage;
    }

    // Identity leaves points unchanged until a caller sets its own transforms; zeroed matrices
    // would collapse all geometry into one point.
    state.world = kIdentity;
    state.view = kIdentity;
    state.projection = kIdentity;
    // The whole back buffer with the full depth range: 1024 × 768 gives {0, 0, 1024, 768, 0, 1}. A
    // width or height of 0 or less gives an empty viewport.
    state.viewport =
        Viewport {0, 0, NonNegative(parameters.BackBufferWidth), NonNegative(parameters.BackBufferHeight), 0.0f, 1.0f};
    return state;
}

}  // namespace gfx
