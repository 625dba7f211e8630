// Vector, plane and matrix helpers of the graphics layer. Everything is computed in float:
// the drawing parts expect single-precision results, rounding included.
#include "platform/gfx/math/d3dx_math.h"

#include <cmath>

namespace gfx::math {

D3DVECTOR Vec3Add(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

D3DVECTOR Vec3Subtract(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3DVECTOR Vec3Scale(const D3DVECTOR& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

float Vec3Dot(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DVECTOR Vec3Cross(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vec3Length(const D3DVECTOR& v)
{
    return std::sqrt(Vec3Dot(v, v));
}

D3DVECTOR Vec3Normalize(const D3DVECTOR& v)
{
    const float length = Vec3Length(v);
    if (length == 0.0f) {
        return {0.0f, 0.0f, 0.0f};
    }
    return Vec3Scale(v, 1.0f / length);
}

D3DVECTOR Vec3TransformCoord(const D3DVECTOR& v, const D3DMATRIX& m)
{
    const D3DVECTOR out = {
        v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
        v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
        v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43,
    };
    const float w = v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44;
    // A point sent to infinity has no finite image; keep the numbers finite instead.
    if (w == 0.0f) {
        return out;
    }
    return Vec3Scale(out, 1.0f / w);
}

D3DVECTOR Vec3TransformNormal(const D3DVECTOR& v, const D3DMATRIX& m)
{
    return {
        v.x * m._11 + v.y * m._21 + v.z * m._31,
        v.x * m._12 + v.y * m._22 + v.z * m._32,
        v.x * m._13 + v.y * m._23 + v.z * m._33,
    };
}

float PlaneDotCoord(const D3DPLANE& plane, const D3DVECTOR& v)
{
    return plane.a * v.x + plane.b * v.y + plane.c * v.z + plane.d;
}

D3DPLANE PlaneNormalize(const D3DPLANE& plane)
{
    const float length = Vec3Length({plane.a, plane.b, plane.c});
    if (length == 0.0f) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    const float inverse = 1.0f / length;
    return {plane.a * inverse, plane.b * inverse, plane.c * inverse, plane.d * inverse};
}

D3DPLANE PlaneFromPoints(const D3DVECTOR& v1, const D3DVECTOR& v2, const D3DVECTOR& v3)
{
    const D3DVECTOR normal = Vec3Normalize(Vec3Cross(Vec3Subtract(v2, v1), Vec3Subtract(v3, v1)));
    return {normal.x, normal.y, normal.z, -Vec3Dot(normal, v1)};
}

std::optional<D3DVECTOR> PlaneIntersectLine(const D3DPLANE& plane, const D3DVECTOR& p1, const D3DVECTOR& p2)
{
    const D3DVECTOR normal = {plane.a, plane.b, plane.c};
    const D3DVECTOR direction = Vec3Subtract(p2, p1);
    const float along = Vec3Dot(normal, direction);
    if (along == 0.0f) {
        return std::nullopt;
    }
    const float t = -PlaneDotCoord(plane, p1) / along;
    return Vec3Add(p1, Vec3Scale(direction, t));
}

D3DMATRIX MatrixIdentity()
{
    return {1.0f, 0.0f, 0.0f, 0.0f,  //
            0.0f, 1.0f, 0.0f, 0.0f,  //
            0.0f, 0.0f, 1.0f, 0.0f,  //
            0.0f, 0.0f, 0.0f, 1.0f};
}

D3DMATRIX MatrixMultiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX out {};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            out(row, col) =
                a(row, 0) * b(0, col) + a(row, 1) * b(1, col) + a(row, 2) * b(2, col) + a(row, 3) * b(3, col);
        }
    }
    return out;
}

D3DMATRIX MatrixTranslation(float x, float y, float z)
{
    D3DMATRIX out = MatrixIdentity();
    out._41 = x;
    out._42 = y;
    out._43 = z;
    return out;
}

D3DMATRIX MatrixRotationX(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {1.0f, 0.0f, 0.0f, 0.0f,  //
            0.0f, c,    s,    0.0f,  //
            0.0f, -s,   c,    0.0f,  //
            0.0f, 0.0f, 0.0f, 1.0f};
}

D3DMATRIX MatrixRotationY(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c,    0.0f, -s,   0.0f,  //
            0.0f, 1.0f, 0.0f, 0.0f,  //
            s,    0.0f, c,    0.0f,  //
            0.0f, 0.0f, 0.0f, 1.0f};
}

D3DMATRIX MatrixRotationZ(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c,    s,    0.0f, 0.0f,  //
            -s,   c,    0.0f, 0.0f,  //
            0.0f, 0.0f, 1.0f, 0.0f,  //
            0.0f, 0.0f, 0.0f, 1.0f};
}

D3DMATRIX MatrixLookAtLH(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up)
{
    const D3DVECTOR zAxis = Vec3Normalize(Vec3Subtract(at, eye));
    const D3DVECTOR xAxis = Vec3Normalize(Vec3Cross(up, zAxis));
    const D3DVECTOR yAxis = Vec3Cross(zAxis, xAxis);
    return {xAxis.x,
            yAxis.x,
            zAxis.x,
            0.0f,  //
            xAxis.y,
            yAxis.y,
            zAxis.y,
            0.0f,  //
            xAxis.z,
            yAxis.z,
            zAxis.z,
            0.0f,  //
            -Vec3Dot(xAxis, eye),
            -Vec3Dot(yAxis, eye),
            -Vec3Dot(zAxis, eye),
            1.0f};
}

D3DMATRIX MatrixPerspectiveFovLH(float fovy, float aspect, float zn, float zf)
{
    const float yScale = 1.0f / std::tan(fovy / 2.0f);
    const float xScale = yScale / aspect;
    const float depthScale = zf / (zf - zn);
    return {xScale, 0.0f,   0.0f,
            0.0f,  //
            0.0f,   yScale, 0.0f,
            0.0f,  //
            0.0f,   0.0f,   depthScale,
            1.0f,  //
            0.0f,   0.0f,   -zn * depthScale,
            0.0f};
}

D3DMATRIX MatrixShadow(const Vector4& light, const D3DPLANE& plane)
{
    const D3DPLANE p = PlaneNormalize(plane);
    const float k = p.a * light.x + p.b * light.y + p.c * light.z + p.d * light.w;
    const float planeRow[4] = {p.a, p.b, p.c, p.d};
    const float lightCol[4] = {light.x, light.y, light.z, light.w};
    D3DMATRIX out {};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            out(row, col) = (row == col ? k : 0.0f) - planeRow[row] * lightCol[col];
        }
    }
    return out;
}

D3DMATRIX MatrixReflect(const D3DPLANE& plane)
{
    const D3DPLANE p = PlaneNormalize(plane);
    const float n[3] = {p.a, p.b, p.c};
    D3DMATRIX out = MatrixIdentity();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            out(row, col) -= 2.0f * n[row] * n[col];
        }
        out(3, row) = -2.0f * p.d * n[row];
    }
    return out;
}

}  // namespace gfx::math
