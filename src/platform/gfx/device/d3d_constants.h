// The codes of the fixed-function device that the system speaks: render and texture-stage
// state numbers and their values, formats, pools, primitive types, transforms, clear flags.
// They are the numbers the system's own records and the settings file carry.
#pragma once

#include <cstdint>

// Pixel and depth formats.
inline constexpr std::int32_t D3DFMT_UNKNOWN = 0;
// Channel letters run from the high bits to the low, each with its width: R5G6B5 is 5 + 6 + 5 = 16
// bits with red on top. An X marks bits that carry nothing, so X8R8G8B8 has the size of A8R8G8B8
// without its alpha. The codes are signed to match the Format fields of AdapterMode and
// PresentParameters.
inline constexpr std::int32_t D3DFMT_R8G8B8 = 20;
inline constexpr std::int32_t D3DFMT_A8R8G8B8 = 21;
inline constexpr std::int32_t D3DFMT_X8R8G8B8 = 22;
inline constexpr std::int32_t D3DFMT_R5G6B5 = 23;
inline constexpr std::int32_t D3DFMT_X1R5G5B5 = 24;
inline constexpr std::int32_t D3DFMT_A1R5G5B5 = 25;
inline constexpr std::int32_t D3DFMT_A4R4G4B4 = 26;
inline constexpr std::int32_t D3DFMT_R3G3B2 = 27;
inline constexpr std::int32_t D3DFMT_A8 = 28;
inline constexpr std::int32_t D3DFMT_A8R3G3B2 = 29;
inline constexpr std::int32_t D3DFMT_X4R4G4B4 = 30;
// In the depth formats D is depth, S stencil and X unused: D24X4S4 is 24 + 4 + 4 = 32 bits. D16
// has no stencil bits, so the stencil states have nothing to work on with it.
inline constexpr std::int32_t D3DFMT_D15S1 = 73;
inline constexpr std::int32_t D3DFMT_D24S8 = 75;
inline constexpr std::int32_t D3DFMT_D24X4S4 = 79;
inline constexpr std::int32_t D3DFMT_D16 = 80;
inline constexpr std::int32_t D3DFMT_INDEX16 = 101;
inline constexpr std::int32_t D3DFMT_INDEX32 = 102;

// Resource pools and usage flags.
inline constexpr std::uint32_t D3DPOOL_DEFAULT = 0;
// Pools are plain values, one per resource, while the D3DUSAGE_ codes are single bits that can be
// joined: 0x8 | 0x200 = 0x208 is write-only and dynamic.
inline constexpr std::uint32_t D3DPOOL_MANAGED = 1;
inline constexpr std::uint32_t D3DPOOL_SYSTEMMEM = 2;
inline constexpr std::uint32_t D3DUSAGE_WRITEONLY = 0x8;
inline constexpr std::uint32_t D3DUSAGE_DYNAMIC = 0x200;

// Primitive types.
inline constexpr std::uint32_t D3DPT_POINTLIST = 1;
// The type sets how many vertices n primitives take: 2n for a line list, n + 1 for a line strip,
// 3n for a triangle list, n + 2 for a triangle strip or fan. Ten triangles are 30 vertices as a
// list and 12 as a strip.
inline constexpr std::uint32_t D3DPT_LINELIST = 2;
inline constexpr std::uint32_t D3DPT_LINESTRIP = 3;
inline constexpr std::uint32_t D3DPT_TRIANGLELIST = 4;
inline constexpr std::uint32_t D3DPT_TRIANGLESTRIP = 5;
inline constexpr std::uint32_t D3DPT_TRIANGLEFAN = 6;

// Transform slots.
inline constexpr std::uint32_t D3DTS_VIEW = 2;
inline constexpr std::uint32_t D3DTS_PROJECTION = 3;
// Far from the other two slots, so the numbers do not suit a small array; Device::SetTransform
// picks the matrix with a switch instead.
inline constexpr std::uint32_t D3DTS_WORLD = 256;

// Clear flags.
inline constexpr std::uint32_t D3DCLEAR_TARGET = 1;
// Bits to be joined with OR: 1 | 2 | 4 = 7 clears colour, depth and stencil together.
inline constexpr std::uint32_t D3DCLEAR_ZBUFFER = 2;
inline constexpr std::uint32_t D3DCLEAR_STENCIL = 4;

// Render-state numbers.
inline constexpr std::uint32_t D3DRS_ZENABLE = 7;
// Device uses these numbers directly as indexes into its renderStates array and the matching dirty
// bits, so a changed number would address another slot. SetRenderState refuses one at or above
// kRenderStateCount.
inline constexpr std::uint32_t D3DRS_FILLMODE = 8;
inline constexpr std::uint32_t D3DRS_SHADEMODE = 9;
inline constexpr std::uint32_t D3DRS_ZWRITEENABLE = 14;
inline constexpr std::uint32_t D3DRS_ALPHATESTENABLE = 15;
inline constexpr std::uint32_t D3DRS_LASTPIXEL = 16;
inline constexpr std::uint32_t D3DRS_SRCBLEND = 19;
inline constexpr std::uint32_t D3DRS_DESTBLEND = 20;
inline constexpr std::uint32_t D3DRS_CULLMODE = 22;
inline constexpr std::uint32_t D3DRS_ZFUNC = 23;
inline constexpr std::uint32_t D3DRS_ALPHAREF = 24;
inline constexpr std::uint32_t D3DRS_ALPHAFUNC = 25;
inline constexpr std::uint32_t D3DRS_DITHERENABLE = 26;
inline constexpr std::uint32_t D3DRS_ALPHABLENDENABLE = 27;
inline constexpr std::uint32_t D3DRS_FOGENABLE = 28;
inline constexpr std::uint32_t D3DRS_SPECULARENABLE = 29;
inline constexpr std::uint32_t D3DRS_ZVISIBLE = 30;
inline constexpr std::uint32_t D3DRS_FOGCOLOR = 34;
inline constexpr std::uint32_t D3DRS_FOGTABLEMODE = 35;
// Fog start, end and density are floats carried in a 32-bit state word: the bits are copied, the
// value is not converted, so 1.0f travels as 0x3F800000. D3DRS_POINTSIZE and D3DTSS_MIPMAPLODBIAS
// work the same way.
inline constexpr std::uint32_t D3DRS_FOGSTART = 36;
inline constexpr std::uint32_t D3DRS_FOGEND = 37;
inline constexpr std::uint32_t D3DRS_FOGDENSITY = 38;
inline constexpr std::uint32_t D3DRS_EDGEANTIALIAS = 40;
inline constexpr std::uint32_t D3DRS_ZBIAS = 47;
inline constexpr std::uint32_t D3DRS_RANGEFOGENABLE = 48;
inline constexpr std::uint32_t D3DRS_STENCILENABLE = 52;
inline constexpr std::uint32_t D3DRS_STENCILFAIL = 53;
inline constexpr std::uint32_t D3DRS_STENCILZFAIL = 54;
inline constexpr std::uint32_t D3DRS_STENCILPASS = 55;
inline constexpr std::uint32_t D3DRS_STENCILFUNC = 56;
inline constexpr std::uint32_t D3DRS_STENCILREF = 57;
// Applied to both the reference and the stored stencil value before they are compared, whereas
// D3DRS_STENCILWRITEMASK limits which bits are written.
inline constexpr std::uint32_t D3DRS_STENCILMASK = 58;
inline constexpr std::uint32_t D3DRS_STENCILWRITEMASK = 59;
// An ARGB colour that texture stages read through D3DTA_TFACTOR.
inline constexpr std::uint32_t D3DRS_TEXTUREFACTOR = 60;
inline constexpr std::uint32_t D3DRS_WRAP0 = 128;
inline constexpr std::uint32_t D3DRS_CLIPPING = 136;
inline constexpr std::uint32_t D3DRS_LIGHTING = 137;
inline constexpr std::uint32_t D3DRS_AMBIENT = 139;
inline constexpr std::uint32_t D3DRS_FOGVERTEXMODE = 140;
inline constexpr std::uint32_t D3DRS_COLORVERTEX = 141;
inline constexpr std::uint32_t D3DRS_LOCALVIEWER = 142;
inline constexpr std::uint32_t D3DRS_NORMALIZENORMALS = 143;
// The four material-source states take D3DMCS_ codes, which choose between the material record and
// one of the two vertex colours.
inline constexpr std::uint32_t D3DRS_DIFFUSEMATERIALSOURCE = 145;
inline constexpr std::uint32_t D3DRS_SPECULARMATERIALSOURCE = 146;
inline constexpr std::uint32_t D3DRS_AMBIENTMATERIALSOURCE = 147;
inline constexpr std::uint32_t D3DRS_EMISSIVEMATERIALSOURCE = 148;
inline constexpr std::uint32_t D3DRS_VERTEXBLEND = 151;
// A bit mask, not a switch: bit i turns on the plane stored under index i by SetClipPlane, so
// planes 0 and 2 need 1 | 4 = 5.
inline constexpr std::uint32_t D3DRS_CLIPPLANEENABLE = 152;
inline constexpr std::uint32_t D3DRS_SOFTWAREVERTEXPROCESSING = 153;
inline constexpr std::uint32_t D3DRS_POINTSIZE = 154;
inline constexpr std::uint32_t D3DRS_MULTISAMPLEANTIALIAS = 161;
inline constexpr std::uint32_t D3DRS_MULTISAMPLEMASK = 162;
inline constexpr std::uint32_t D3DRS_COLORWRITEENABLE = 168;

// Render-state values.
inline constexpr std::uint32_t D3DCULL_NONE = 1;
// The name tells which winding is thrown away, not which one is kept.
inline constexpr std::uint32_t D3DCULL_CW = 2;
inline constexpr std::uint32_t D3DCULL_CCW = 3;
inline constexpr std::uint32_t D3DFILL_POINT = 1;
inline constexpr std::uint32_t D3DFILL_WIREFRAME = 2;
inline constexpr std::uint32_t D3DFILL_SOLID = 3;
inline constexpr std::uint32_t D3DSHADE_FLAT = 1;
inline constexpr std::uint32_t D3DSHADE_GOURAUD = 2;
inline constexpr std::uint32_t D3DZB_FALSE = 0;
inline constexpr std::uint32_t D3DZB_TRUE = 1;
inline constexpr std::uint32_t D3DZB_USEW = 2;
// Factors start at 1, so a zeroed state word is not a valid factor. The usual transparency is
// SRCALPHA with INVSRCALPHA: alpha 0.25 gives 0.25 × source + 0.75 × destination.
inline constexpr std::uint32_t D3DBLEND_ZERO = 1;
inline constexpr std::uint32_t D3DBLEND_ONE = 2;
inline constexpr std::uint32_t D3DBLEND_SRCCOLOR = 3;
inline constexpr std::uint32_t D3DBLEND_INVSRCCOLOR = 4;
inline constexpr std::uint32_t D3DBLEND_SRCALPHA = 5;
inline constexpr std::uint32_t D3DBLEND_INVSRCALPHA = 6;
inline constexpr std::uint32_t D3DBLEND_DESTALPHA = 7;
inline constexpr std::uint32_t D3DBLEND_INVDESTALPHA = 8;
inline constexpr std::uint32_t D3DBLEND_DESTCOLOR = 9;
inline constexpr std::uint32_t D3DBLEND_INVDESTCOLOR = 10;
inline constexpr std::uint32_t D3DBLEND_SRCALPHASAT = 11;
// Less one, each code is a mask of less (1), equal (2) and greater (4): LESSEQUAL is 4, and 4 - 1
// = 1 + 2; ALWAYS is 8, and 7 holds all three.
inline constexpr std::uint32_t D3DCMP_NEVER = 1;
inline constexpr std::uint32_t D3DCMP_LESS = 2;
inline constexpr std::uint32_t D3DCMP_EQUAL = 3;
inline constexpr std::uint32_t D3DCMP_LESSEQUAL = 4;
inline constexpr std::uint32_t D3DCMP_GREATER = 5;
inline constexpr std::uint32_t D3DCMP_NOTEQUAL = 6;
inline constexpr std::uint32_t D3DCMP_GREATEREQUAL = 7;
inline constexpr std::uint32_t D3DCMP_ALWAYS = 8;
inline constexpr std::uint32_t D3DSTENCILOP_KEEP = 1;
inline constexpr std::uint32_t D3DSTENCILOP_ZERO = 2;
inline constexpr std::uint32_t D3DSTENCILOP_REPLACE = 3;
// INCRSAT and DECRSAT stop at the ends of the range, while INCR and DECR wrap: with 8 stencil
// bits, 255 stays 255 under INCRSAT and becomes 0 under INCR.
inline constexpr std::uint32_t D3DSTENCILOP_INCRSAT = 4;
inline constexpr std::uint32_t D3DSTENCILOP_DECRSAT = 5;
inline constexpr std::uint32_t D3DSTENCILOP_INVERT = 6;
inline constexpr std::uint32_t D3DSTENCILOP_INCR = 7;
inline constexpr std::uint32_t D3DSTENCILOP_DECR = 8;
inline constexpr std::uint32_t D3DFOG_NONE = 0;
inline constexpr std::uint32_t D3DFOG_EXP = 1;
inline constexpr std::uint32_t D3DFOG_EXP2 = 2;
inline constexpr std::uint32_t D3DFOG_LINEAR = 3;
inline constexpr std::uint32_t D3DMCS_MATERIAL = 0;
inline constexpr std::uint32_t D3DMCS_COLOR1 = 1;
inline constexpr std::uint32_t D3DMCS_COLOR2 = 2;

// Texture-stage state numbers and values.
inline constexpr std::uint32_t D3DTSS_COLOROP = 1;
// These numbers are array indexes too: Device keeps one value per stage and type in stageStates.
// The ARG states take D3DTA_ codes, the OP states D3DTOP_ codes.
inline constexpr std::uint32_t D3DTSS_COLORARG1 = 2;
inline constexpr std::uint32_t D3DTSS_COLORARG2 = 3;
inline constexpr std::uint32_t D3DTSS_ALPHAOP = 4;
inline constexpr std::uint32_t D3DTSS_ALPHAARG1 = 5;
inline constexpr std::uint32_t D3DTSS_ALPHAARG2 = 6;
inline constexpr std::uint32_t D3DTSS_TEXCOORDINDEX = 11;
inline constexpr std::uint32_t D3DTSS_ADDRESSU = 13;
inline constexpr std::uint32_t D3DTSS_ADDRESSV = 14;
inline constexpr std::uint32_t D3DTSS_BORDERCOLOR = 15;
inline constexpr std::uint32_t D3DTSS_MAGFILTER = 16;
inline constexpr std::uint32_t D3DTSS_MINFILTER = 17;
inline constexpr std::uint32_t D3DTSS_MIPFILTER = 18;
inline constexpr std::uint32_t D3DTSS_MIPMAPLODBIAS = 19;
inline constexpr std::uint32_t D3DTSS_MAXMIPLEVEL = 20;
inline constexpr std::uint32_t D3DTSS_MAXANISOTROPY = 21;
// As a stage's colour operation this also ends the chain, so the stages after it do not run.
inline constexpr std::uint32_t D3DTOP_DISABLE = 1;
inline constexpr std::uint32_t D3DTOP_SELECTARG1 = 2;
inline constexpr std::uint32_t D3DTOP_SELECTARG2 = 3;
inline constexpr std::uint32_t D3DTOP_MODULATE = 4;
inline constexpr std::uint32_t D3DTA_DIFFUSE = 0;
inline constexpr std::uint32_t D3DTA_CURRENT = 1;
inline constexpr std::uint32_t D3DTA_TEXTURE = 2;
inline constexpr std::uint32_t D3DTA_TFACTOR = 3;
inline constexpr std::uint32_t D3DTADDRESS_WRAP = 1;
inline constexpr std::uint32_t D3DTADDRESS_MIRROR = 2;
inline constexpr std::uint32_t D3DTADDRESS_CLAMP = 3;
// As the mip filter, NONE leaves the smaller levels unused.
inline constexpr std::uint32_t D3DTEXF_NONE = 0;
inline constexpr std::uint32_t D3DTEXF_POINT = 1;
inline constexpr std::uint32_t D3DTEXF_LINEAR = 2;
inline constexpr std::uint32_t D3DTEXF_ANISOTROPIC = 3;

// Adapter capability bits read by the engine.
inline constexpr std::uint32_t D3DPRESENT_INTERVAL_ONE = 0x00000001;
// The top bit, which fits because the constant is unsigned; a signed 32-bit value could not hold
// it.
inline constexpr std::uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;
inline constexpr std::uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
inline constexpr std::uint32_t D3DPRASTERCAPS_ZBIAS = 0x00004000;
inline constexpr std::uint32_t D3DPRASTERCAPS_ZFOG = 0x00200000;
inline constexpr std::uint32_t D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x00000200;
inline constexpr std::uint32_t D3DSTENCILCAPS_DECR = 0x00000080;
inline constexpr std::uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 32;
inline constexpr std::uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 64;
inline constexpr std::uint32_t D3DSWAPEFFECT_DISCARD = 1;
inline constexpr std::uint32_t D3DDEVTYPE_HAL = 1;
