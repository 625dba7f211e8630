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

// Operand order matters: swapping a and b flips the sign. (1, 0, 0) × (0, 1, 0) gives (0, 0, 1),
// and PlaneFromPoints and MatrixLookAtLH take the direction of their normals and axes from this.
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
    // Without this exit the reciprocal would be infinite, and infinity times the zero components
    // gives NaN, which would spread into the planes and view matrices built on it.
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
    // An affine matrix, with 0, 0, 0, 1 in its last column, gives w = 1. After
    // MatrixPerspectiveFovLH w is v.z, so the division below does the foreshortening.
    const float w = v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44;
    // A point sent to infinity has no finite image; keep the numbers finite instead.
    if (w == 0.0f) {
        return out;
    }
    return Vec3Scale(out, 1.0f / w);
}

// The result is not normalised again: a scale in m also scales the length of v.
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
    // d shrinks along with the normal, or the plane would move: (0, 0, 2, -4) is z = 2, and (0, 0,
    // 1, -2) still is.
    return {plane.a * inverse, plane.b * inverse, plane.c * inverse, plane.d * inverse};
}

D3DPLANE PlaneFromPoints(const D3DVECTOR& v1, const D3DVECTOR& v2, const D3DVECTOR& v3)
{
    // Swapping v2 and v3 turns the plane to face the other way. Points whose cross product is
    // zero, such as two equal ones, give a plane of four zeros, not an error.
    const D3DVECTOR normal = Vec3Normalize(Vec3Cross(Vec3Subtract(v2, v1), Vec3Subtract(v3, v1)));
    return {normal.x, normal.y, normal.z, -Vec3Dot(normal, v1)};
}

std::optional<D3DVECTOR> PlaneIntersectLine(const D3DPLANE& plane, const D3DVECTOR& p1, const D3DVECTOR& p2)
{
    const D3DVECTOR normal = {plane.a, plane.b, plane.c};
    const D3DVECTOR direction = Vec3Subtract(p2, p1);
    // Also zero when p1 and p2 coincide or the line lies in the plane, so neither yields a point.
    const float along = Vec3Dot(normal, direction);
    if (along == 0.0f) {
        return std::nullopt;
    }
    // The plane need not be normalised, since its scale cancels in the quotient. For z = 2, that
    // is (0, 0, 1, -2), with p1 at the origin and p2 = (0, 0, 8), t = 2 / 8 = 0.25 and the point
    // is (0, 0, 2).
    const float t = -PlaneDotCoord(plane, p1) / along;
    return Vec3Add(p1, Vec3Scale(direction, t));
}

std::optional<D3DPLANE> PlaneCarriedBy(const D3DPLANE& plane, const D3DMATRIX& m)
{
    // For a point q = p × M on the new plane P', p · P = 0 = q · (M⁻¹ P): P' = M⁻¹ × P as a column.
    const std::optional<D3DMATRIX> inverse = MatrixInverse(m);
    if (!inverse)
        return std::nullopt;
    const D3DMATRIX& v = *inverse;
    const float p[4] = {plane.a, plane.b, plane.c, plane.d};
    float out[4];
    // Each row of the inverse meets the plane as a column. Moving z = 2 by 3 along z puts -3 in
    // the inverse's last row, so d becomes -3 - 2 = -5, the plane z = 5. The result is not
    // normalised: a scale in m changes the normal's length.
    for (int r = 0; r < 4; ++r)
        out[r] = v(r, 0) * p[0] + v(r, 1) * p[1] + v(r, 2) * p[2] + v(r, 3) * p[3];
    return D3DPLANE {out[0], out[1], out[2], out[3]};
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

std::optional<D3DMATRIX> MatrixInverse(const D3DMATRIX& m)
{
    // Cofactors by Laplace expansion in 2 × 2 minors, in double precision.
    double a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r][c] = m(r, c);
    // s0 to s5 are the minors of the top two rows and c0 to c5 those of the bottom two. Equal
    // numbers mean the same pair of columns, so the determinant pairs each s with the c of the two
    // other columns: s0 with c5, s1 with c4.
    const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The zero test is exact, with no tolerance: a nearly singular matrix is still inverted, into
    // very large entries.
    if (det == 0.0 || !std::isfinite(det))
        return std::nullopt;
    const double k = 1.0 / det;
    // The cofactors are already transposed here: entry [r][c] belongs to m(c, r). For a scale by 2
    // in x, y and z, s0 = 4 and c5 = 2, so det = 8 and the first entry is 2 * 2 / 8 = 0.5.
    const double inv[4][4] = {
        {(a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k, (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k,
         (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k, (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k},
        {(-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k, (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k,
         (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k, (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k},
        {(a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k, (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k,
         (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k, (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k},
        {(-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k, (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k,
         (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k, (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k},
    };
    D3DMATRIX out {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out(r, c) = float(inv[r][c]);
    return out;
}

D3DMATRIX MatrixTranslation(float x, float y, float z)
{
    D3DMATRIX out = MatrixIdentity();
    // The offsets go in the last row because points are row vectors, whose fourth component 1
    // picks that row up.
    out._41 = x;
    out._42 = y;
    out._43 = z;
    return out;
}

// Angles are in radians. A positive one turns +Y towards +Z here, +Z towards +X in MatrixRotationY
// and +X towards +Y in MatrixRotationZ.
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
    // up need not be of unit length or perpendicular to the view, but must not be parallel to it:
    // a zero cross product leaves xAxis and yAxis zero and the matrix flat. The same happens when
    // eye equals at.
    const D3DVECTOR xAxis = Vec3Normalize(Vec3Cross(up, zAxis));
    const D3DVECTOR yAxis = Vec3Cross(zAxis, xAxis);
    // The axes stand in the columns, which inverts the camera's rotation, and the last row brings
    // the eye to the origin. From (0, 0, -5) looking at the origin, the last entry of zAxis is 5,
    // the origin's depth.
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
    // zn and zf must differ, and zn must not be 0. With zn = 1 and zf = 5 this is 1.25: z = 1
    // gives (1.25 - 1.25) / 1 = 0, and z = 5 gives (6.25 - 1.25) / 5 = 1.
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
    // Zero when the light lies in the plane or shines along it; there is then no shadow to
    // project.
    const float k = p.a * light.x + p.b * light.y + p.c * light.z + p.d * light.w;
    const float planeRow[4] = {p.a, p.b, p.c, p.d};
    const float lightCol[4] = {light.x, light.y, light.z, light.w};
    D3DMATRIX out {};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // A point p becomes k * p minus its plane distance times the light, and needs the
            // divide by w. With the light at (0, 10, 0, 1) over y = 0, k = 10 and (1, 5, 0)
            // becomes (10, 0, 0) with w = 5, so its shadow is at (2, 0, 0).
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
            // This holds only for a unit normal, hence the normalised plane. A mirror also
            // reverses the winding of triangles, which matters to culling.
            out(row, col) -= 2.0f * n[row] * n[col];
        }
        // Here row serves as the column index of the translation row. For y = 3, that is (0, 1, 0,
        // -3), the y scale is -1 and the offset 6, so y = 5 goes to 1.
        out(3, row) = -2.0f * p.d * n[row];
    }
    return out;
}

}  // namespace gfx::math
