// Vector, plane and matrix helpers of the graphics layer, in single precision.
// Row vectors and left-handed axes throughout: p × M transforms p, A × B applies A first.
#pragma once

#include <optional>

#include "platform/gfx/device/d3d_types.h"

namespace gfx::math {

// A homogeneous light for MatrixShadow: w 1 for a light at a point, 0 for a direction.
struct Vector4 {
    float x;
    float y;
    float z;
    float w;
};

D3DVECTOR Vec3Add(const D3DVECTOR& a, const D3DVECTOR& b);
D3DVECTOR Vec3Subtract(const D3DVECTOR& a, const D3DVECTOR& b);
D3DVECTOR Vec3Scale(const D3DVECTOR& v, float s);
float Vec3Dot(const D3DVECTOR& a, const D3DVECTOR& b);
D3DVECTOR Vec3Cross(const D3DVECTOR& a, const D3DVECTOR& b);
float Vec3Length(const D3DVECTOR& v);
// A zero vector stays zero.
D3DVECTOR Vec3Normalize(const D3DVECTOR& v);
// (x, y, z, 1) × M, divided by the resulting w (left undivided when w is 0).
D3DVECTOR Vec3TransformCoord(const D3DVECTOR& v, const D3DMATRIX& m);
// (x, y, z, 0) × M: the translation row does not apply.
D3DVECTOR Vec3TransformNormal(const D3DVECTOR& v, const D3DMATRIX& m);

// a·x + b·y + c·z + d: the signed distance when (a, b, c) has length 1.
float PlaneDotCoord(const D3DPLANE& plane, const D3DVECTOR& v);
// Scaled so that (a, b, c) has length 1; a plane with a zero normal stays zero.
D3DPLANE PlaneNormalize(const D3DPLANE& plane);
// Normal (V2 − V1) × (V3 − V1), normalised; the plane passes through V1.
D3DPLANE PlaneFromPoints(const D3DVECTOR& v1, const D3DVECTOR& v2, const D3DVECTOR& v3);
// Where the whole line through p1 and p2 (not just the segment) meets the plane;
// none when the line is parallel to it.
std::optional<D3DVECTOR> PlaneIntersectLine(const D3DPLANE& plane, const D3DVECTOR& p1, const D3DVECTOR& p2);

// The plane in the space that M carries points into: for p on the plane, p × M lies on the
// result. Takes the inverse of M; none when M is singular.
std::optional<D3DPLANE> PlaneCarriedBy(const D3DPLANE& plane, const D3DMATRIX& m);

D3DMATRIX MatrixIdentity();
D3DMATRIX MatrixMultiply(const D3DMATRIX& a, const D3DMATRIX& b);
// None when the matrix is singular (its determinant is zero or not a finite number).
std::optional<D3DMATRIX> MatrixInverse(const D3DMATRIX& m);
D3DMATRIX MatrixTranslation(float x, float y, float z);
D3DMATRIX MatrixRotationX(float angle);
D3DMATRIX MatrixRotationY(float angle);
D3DMATRIX MatrixRotationZ(float angle);
D3DMATRIX MatrixLookAtLH(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up);
// Depth 0 at zn, 1 at zf.
D3DMATRIX MatrixPerspectiveFovLH(float fovy, float aspect, float zn, float zf);
// Flattens points onto the plane along the rays from the light (the plane is normalised first).
D3DMATRIX MatrixShadow(const Vector4& light, const D3DPLANE& plane);
// Mirrors points in the plane (the plane is normalised first).
D3DMATRIX MatrixReflect(const D3DPLANE& plane);

}  // namespace gfx::math
