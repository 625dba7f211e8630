#include "drawables/view_culling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace culling {

namespace {

// A depth step of a 24-bit buffer is 2^-24; the renderer's own float arithmetic moves a
// depth by a few of them. Only a box this much behind its occluders counts as hidden.
constexpr double kDepthMargin = 16.0 / 16777216.0;
// The rounding a plane test allows, relative to the size of its terms.
constexpr double kPlaneSlack = 1e-6;

// A plane's value at the box corner farthest along its normal (`along`) or against it.
struct Corner {
    double x, y, z;
};

inline Corner CornerOf(const double (&plane)[4], const Box& box, bool along)
{
    return {(plane[0] >= 0.0) == along ? box.high.x : box.low.x, (plane[1] >= 0.0) == along ? box.high.y : box.low.y,
            (plane[2] >= 0.0) == along ? box.high.z : box.low.z};
}

inline double ValueAt(const double (&plane)[4], const Corner& p)
{
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

// The size of the terms summed, which scales the slack for rounding.
inline double SizeAt(const double (&plane)[4], const Corner& p)
{
    return std::abs(plane[0] * p.x) + std::abs(plane[1] * p.y) + std::abs(plane[2] * p.z) + std::abs(plane[3]);
}

// How far a corner may lie off the plane of the first three, in depth, and still be flat.
constexpr double kFlatness = 1e-7;

// The tile a pixel position falls in, kept within one tile beyond the grid on either side.
int TileOf(double pixels, int tiles)
{
    return int(std::clamp(std::floor(pixels / OcclusionTiles::kTilePixels), -1.0, double(tiles)));
}

// The first tile that starts at or after `low` pixels, and the last that ends at or before
// `high`, kept within one tile beyond the grid on either side.
int FirstTileFrom(double low, int tiles)
{
    return int(std::clamp(std::ceil(low / OcclusionTiles::kTilePixels), -1.0, double(tiles)));
}

int LastTileTo(double high, int tiles)
{
    return int(std::clamp(std::floor(high / OcclusionTiles::kTilePixels), -1.0, double(tiles) + 1.0)) - 1;
}

// The whole numbers at or below and at or above `value`, kept within [-1, tiles + 1].
int FloorWithin(double value, int tiles)
{
    const double kept = std::clamp(value, -1.0, double(tiles) + 1.0);
    const int whole = int(kept);
    return whole - (double(whole) > kept ? 1 : 0);
}

int CeilWithin(double value, int tiles)
{
    const double kept = std::clamp(value, -1.0, double(tiles) + 1.0);
    const int whole = int(kept);
    return whole + (double(whole) < kept ? 1 : 0);
}

}  // namespace

ClipTransform ClipTransform::Of(const D3DMATRIX& objectToClip)
{
    ClipTransform t {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = double(objectToClip(r, c));
    return t;
}

ViewVolume::ViewVolume(const ClipTransform& t)
{
    // Column c of the transform gives clip coordinate c as a plane in object space.
    auto column = [&](int c, double sign, double* out) {
        for (int r = 0; r < 4; ++r)
            out[r] = sign * t.m[r][c];
    };
    double w[4], x[4], y[4];
    column(3, 1.0, w);
    column(0, 1.0, x);
    column(1, 1.0, y);
    for (int r = 0; r < 4; ++r) {
        m_planes[0][r] = w[r] + x[r];  // x >= -w
        m_planes[1][r] = w[r] - x[r];  // x <= w
        m_planes[2][r] = w[r] + y[r];  // y >= -w
        m_planes[3][r] = w[r] - y[r];  // y <= w
        m_planes[4][r] = w[r];         // in front of the eye
    }
}

// The slack matters only on the far side of a plane, so its size is found only there.
bool ViewVolume::MayShow(const Box& box) const
{
    for (const auto& plane : m_planes) {
        const Corner p = CornerOf(plane, box, true);
        const double value = ValueAt(plane, p);
        if (value < 0.0 && value < -kPlaneSlack * SizeAt(plane, p))
            return false;
    }
    return true;
}

bool ViewVolume::Contains(const Box& box) const
{
    for (const auto& plane : m_planes) {
        const Corner p = CornerOf(plane, box, false);
        const double value = ValueAt(plane, p);
        if (!(value > 0.0 && value > kPlaneSlack * SizeAt(plane, p)))
            return false;
    }
    return true;
}

double ViewVolume::NearestW(const Box& box) const
{
    return ValueAt(m_planes[4], CornerOf(m_planes[4], box, false));
}

namespace {

// Empty tiles hold a depth beyond any (above 1) whose bytes are all alike, so a row of them
// is filled byte-wise.
constexpr unsigned char kEmptyByte = 0x7f;

double EmptyDepth()
{
    double depth;
    std::memset(&depth, kEmptyByte, sizeof depth);
    return depth;
}

double Det3(double a0, double a1, double a2, double b0, double b1, double b2, double c0, double c1, double c2)
{
    return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
}

}  // namespace

void OcclusionTiles::Reset(std::uint32_t width, std::uint32_t height, const ClipTransform& objectToClip)
{
    m_transform = objectToClip;
    m_width = double(width);
    m_height = double(height);
    const int across = int((width + kTilePixels - 1) / kTilePixels);
    const int down = int((height + kTilePixels - 1) / kTilePixels);
    if (across != m_across || down != m_down) {
        m_across = across;
        m_down = down;
        m_depth.assign(std::size_t(m_across) * std::size_t(m_down), EmptyDepth());
    } else {
        for (int ty = m_touchedY0; ty <= m_touchedY1; ++ty) {
            double* row = &m_depth[std::size_t(ty) * std::size_t(m_across)];
            std::memset(row + m_touchedX0, kEmptyByte, std::size_t(m_touchedX1 - m_touchedX0 + 1) * sizeof *row);
        }
    }
    m_touchedX0 = m_across;
    m_touchedY0 = m_down;
    m_touchedX1 = -1;
    m_touchedY1 = -1;
    // A triangle's clip x, y, w are its corners (p, 1) times the columns x, y, w of the
    // transform; the determinant of those three rows is the plane through the corners
    // dotted with the vector of signed minors of the columns (Cauchy-Binet). Its sign is the
    // triangle's turn on screen while every w is positive.
    const auto& m = m_transform.m;
    auto minorWithout = [&](int r) {
        int rows[3], k = 0;
        for (int i = 0; i < 4; ++i)
            if (i != r)
                rows[k++] = i;
        return Det3(m[rows[0]][0], m[rows[0]][1], m[rows[0]][3], m[rows[1]][0], m[rows[1]][1], m[rows[1]][3],
                    m[rows[2]][0], m[rows[2]][1], m[rows[2]][3]);
    };
    for (int r = 0; r < 4; ++r)
        m_eye[r] = (r % 2 ? -1.0 : 1.0) * minorWithout(r);
}

FacePlane FacePlane::Of(std::span<const D3DVECTOR> corners)
{
    if (corners.size() < 3)
        return {{0.0, 0.0, 0.0}, 0.0};
    const D3DVECTOR& p0 = corners[0];
    const double ux = double(corners[1].x) - p0.x, uy = double(corners[1].y) - p0.y, uz = double(corners[1].z) - p0.z;
    const double vx = double(corners[2].x) - p0.x, vy = double(corners[2].y) - p0.y, vz = double(corners[2].z) - p0.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return {{nx, ny, nz}, -(nx * p0.x + ny * p0.y + nz * p0.z)};
}

void OcclusionTiles::Touch(int tx0, int ty0, int tx1, int ty1)
{
    m_touchedX0 = std::min(m_touchedX0, tx0);
    m_touchedY0 = std::min(m_touchedY0, ty0);
    m_touchedX1 = std::max(m_touchedX1, tx1);
    m_touchedY1 = std::max(m_touchedY1, ty1);
}

OcclusionTiles::Screen OcclusionTiles::ToScreen(const double (&c)[4]) const
{
    if (!(c[3] > 0.0))
        return {0.0, 0.0, 0.0, c[3]};
    const double inverse = 1.0 / c[3];
    return {(c[0] * inverse * 0.5 + 0.5) * m_width, (0.5 - c[1] * inverse * 0.5) * m_height, c[2] * inverse, c[3]};
}

OcclusionTiles::Screen OcclusionTiles::Project(const D3DVECTOR& p) const
{
    double c[4];
    m_transform.Apply(p, c);
    return ToScreen(c);
}

void OcclusionTiles::AddOccluder(std::span<const D3DVECTOR> corners)
{
    constexpr std::size_t kMaxCorners = 4;
    const std::size_t n = corners.size();
    if (n < 3 || n > kMaxCorners || m_depth.empty())
        return;
    Screen s[kMaxCorners];
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = Project(corners[i]);
        if (!(s[i].w > 0.0) || !(s[i].depth > 0.0))
            return;
    }
    // Depth is affine on screen over a flat face: depth = a x + b y + c from three corners.
    const double ux = s[1].x - s[0].x, uy = s[1].y - s[0].y, ud = s[1].depth - s[0].depth;
    const double vx = s[2].x - s[0].x, vy = s[2].y - s[0].y, vd = s[2].depth - s[0].depth;
    const double det = ux * vy - uy * vx;
    // Screen y runs down: clockwise, the device's front, has a positive determinant.
    if (det < 1e-9)
        return;
    const double a = (ud * vy - uy * vd) / det;
    const double b = (ux * vd - ud * vx) / det;
    const double c = s[0].depth - a * s[0].x - b * s[0].y;
    for (std::size_t i = 3; i < n; ++i)
        if (std::abs(a * s[i].x + b * s[i].y + c - s[i].depth) > kFlatness)
            return;
    // Edges as e(x, y) = ex x + ey y + e0, positive inside; every turn the same way, or the
    // polygon is not convex on screen.
    double edges[kMaxCorners][3];
    double minX = s[0].x, maxX = s[0].x, minY = s[0].y, maxY = s[0].y;
    for (std::size_t i = 0; i < n; ++i) {
        const Screen& p = s[i];
        const Screen& q = s[(i + 1) % n];
        const Screen& r = s[(i + 2) % n];
        const double turn = (q.x - p.x) * (r.y - q.y) - (q.y - p.y) * (r.x - q.x);
        if (turn <= 0.0)
            return;
        edges[i][0] = -(q.y - p.y);
        edges[i][1] = q.x - p.x;
        edges[i][2] = -(edges[i][0] * p.x + edges[i][1] * p.y);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Only a tile wholly within the bound on screen can be wholly covered: on a street seen
    // along its length most facades are too narrow for any.
    const int tx0 = std::max(0, FirstTileFrom(minX, m_across));
    const int ty0 = std::max(0, FirstTileFrom(minY, m_down));
    const int tx1 = std::min(m_across - 1, LastTileTo(maxX, m_across));
    const int ty1 = std::min(m_down - 1, LastTileTo(maxY, m_down));
    if (tx0 > tx1 || ty0 > ty1)
        return;
    constexpr double kSide = kTilePixels;
    // Over a tile an affine function is least (edges) or greatest (depth) at one corner,
    // the same for every tile: a tile is inside when each edge is inside at its worst corner.
    const double depthX = a > 0.0 ? kSide : 0.0, depthY = b > 0.0 ? kSide : 0.0, aSide = a * kSide;
    // Edge e keeps the tiles of row ty on one side of start + step ty (in tiles): from it on
    // (left bounds) or up to it (right bounds). A level edge keeps the whole row or none of it.
    struct Bound {
        double start, step;
    };
    Bound lefts[kMaxCorners], rights[kMaxCorners], levels[kMaxCorners];
    std::size_t leftCount = 0, rightCount = 0, levelCount = 0;
    for (std::size_t e = 0; e < n; ++e) {
        const double ex = edges[e][0], ey = edges[e][1];
        const double dx = ex < 0.0 ? kSide : 0.0, dy = ey < 0.0 ? kSide : 0.0;
        if (ex > 0.0)
            lefts[leftCount++] = {(-(ey * dy + edges[e][2]) / ex - dx) / kSide, -ey / ex};
        else if (ex < 0.0)
            rights[rightCount++] = {(-(ey * dy + edges[e][2]) / ex - dx) / kSide, -ey / ex};
        else
            levels[levelCount++] = {ey * dy + edges[e][2], ey * kSide};
    }
    Touch(tx0, ty0, tx1, ty1);
    for (int ty = ty0; ty <= ty1; ++ty) {
        int lowest = tx0, highest = tx1;
        for (std::size_t e = 0; e < leftCount; ++e)
            lowest = std::max(lowest, CeilWithin(lefts[e].start + lefts[e].step * double(ty), m_across));
        for (std::size_t e = 0; e < rightCount; ++e)
            highest = std::min(highest, FloorWithin(rights[e].start + rights[e].step * double(ty), m_across));
        for (std::size_t e = 0; e < levelCount; ++e)
            if (levels[e].start + levels[e].step * double(ty) < 0.0)
                highest = lowest - 1;
        double* row = &m_depth[std::size_t(ty) * std::size_t(m_across)];
        // The margin Hides keeps dwarfs the rounding of this order of sums.
        const double rowDepth = b * (double(ty) * kSide + depthY) + c + a * depthX;
        for (int tx = lowest; tx <= highest; ++tx)
            row[tx] = std::min(row[tx], aSide * double(tx) + rowDepth);
    }
}

bool OcclusionTiles::Hides(const Box& box) const
{
    if (m_depth.empty())
        return false;
    // The corners as the first one plus the box's sides along each axis, in clip space:
    // corner k has the high x when bit 0 of k is set, the high y with bit 1, z with bit 2.
    double clip[8][4];
    m_transform.Apply(box.low, clip[0]);
    const double sideX = double(box.high.x) - box.low.x, sideY = double(box.high.y) - box.low.y,
                 sideZ = double(box.high.z) - box.low.z;
    for (int c = 0; c < 4; ++c) {
        clip[1][c] = clip[0][c] + sideX * m_transform.m[0][c];
        const double y = sideY * m_transform.m[1][c];
        clip[2][c] = clip[0][c] + y;
        clip[3][c] = clip[1][c] + y;
        const double z = sideZ * m_transform.m[2][c];
        clip[4][c] = clip[0][c] + z;
        clip[5][c] = clip[1][c] + z;
        clip[6][c] = clip[2][c] + z;
        clip[7][c] = clip[3][c] + z;
    }
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0, nearest = 0.0;
    for (int k = 0; k < 8; ++k) {
        const Screen s = ToScreen(clip[k]);
        if (!(s.w > 0.0) || !(s.depth > 0.0))
            return false;
        // The tile under this corner lies within the box's own: when it is not nearer than
        // the corner, it is not nearer than the box's nearest point either.
        if (s.x >= 0.0 && s.x < m_width && s.y >= 0.0 && s.y < m_height) {
            const std::size_t tile =
                std::size_t(int(s.y) / kTilePixels) * std::size_t(m_across) + std::size_t(int(s.x) / kTilePixels);
            if (!(m_depth[tile] + kDepthMargin < s.depth))
                return false;
        }
        minX = k == 0 ? s.x : std::min(minX, s.x);
        maxX = k == 0 ? s.x : std::max(maxX, s.x);
        minY = k == 0 ? s.y : std::min(minY, s.y);
        maxY = k == 0 ? s.y : std::max(maxY, s.y);
        nearest = k == 0 ? s.depth : std::min(nearest, s.depth);
    }
    // A pixel more on every side for the renderer's own rounding of the corners.
    const int tx0 = std::max(0, TileOf(minX - 1.0, m_across));
    const int ty0 = std::max(0, TileOf(minY - 1.0, m_down));
    const int tx1 = std::min(m_across - 1, TileOf(maxX + 1.0, m_across));
    const int ty1 = std::min(m_down - 1, TileOf(maxY + 1.0, m_down));
    if (tx0 > tx1 || ty0 > ty1)
        return false;
    const double coveredBelow = nearest - kDepthMargin;
    for (int ty = ty0; ty <= ty1; ++ty) {
        const double* row = &m_depth[std::size_t(ty) * std::size_t(m_across)];
        for (const double* tile = row + tx0; tile <= row + tx1; ++tile)
            if (!(*tile < coveredBelow))
                return false;
    }
    return true;
}

}  // namespace culling
