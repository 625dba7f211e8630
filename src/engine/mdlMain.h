// mdlMain: the stateless builders of the graphics records (vectors, screen vertices,
// colours, materials, lights, rotation matrices) and the mirror point of a plane.
// Byte arguments keep only their low 8 bits, whatever the caller passes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/device/resources.h"
#include "platform/os/bool16.h"

D3DVECTOR MakeVector(float x, float y, float z);
D3DVECTOR2 MakeVector2(float x, float y);
// A screen-pixel vertex at depth 0 with rhw 1.
ScreenVertex MakeScreenVertex(float x, float y, D3DCOLOR color, float u, float v);

// Opaque: alpha 255.
D3DCOLOR MakeColor(int red, int green, int blue);
D3DCOLOR MakeColorA(int alpha, int red, int green, int blue);

// Colours scaled to 0..1; transparency 0 is opaque, 255 fully transparent (diffuse alpha
// only); specular is always white.
D3DMATERIAL8 MakeMaterial(int red, int green, int blue, int emissiveRed, int emissiveGreen, int emissiveBlue,
                          float power, int transparency);

// Colour bytes are taken unscaled (196 gives 196.0); ambient repeats diffuse.
D3DLIGHT8 MakeLight(std::int32_t type, int diffuseRed, int diffuseGreen, int diffuseBlue, int specularRed,
                    int specularGreen, int specularBlue, const D3DVECTOR& position, const D3DVECTOR& direction,
                    float range, float attenuation1, float theta, float phi);

// order.x/.y/.z give the step (0, 1, 2) at which the turn about that axis applies.
D3DMATRIX MakeRotationMatrix(const D3DVECTOR& angles, const D3DVECTOR& order);

// The image of point in plane.Plane, reflected along plane.Normal.
D3DVECTOR MirrorPoint(const TargetPlane& plane, const D3DVECTOR& point);

// A managed texture of an image file on the engine's `Device`: 32-bit with alpha when
// editable, else one alpha bit when a colour key (full ARGB; 0 = none) is given, else
// 16-bit without alpha. None when there is no device or the file cannot be used.
std::unique_ptr<gfx::Texture> LoadTextureFile(const std::string& FileName, D3DCOLOR ColorKey, std::int32_t MipLevels,
                                              Bool16 Editable);
// The same, with `why` set to a short reason when it gives none ("cannot be read: no such
// file"), else emptied.
std::unique_ptr<gfx::Texture> LoadTextureFile(const std::string& FileName, D3DCOLOR ColorKey, std::int32_t MipLevels,
                                              Bool16 Editable, std::string& why);
