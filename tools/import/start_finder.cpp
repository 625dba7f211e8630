// Rays against a grid of ground squares, each listing the faces over it: a vertical ray
// looks at one square, a horizontal one walks the squares it crosses in order and stops
// at the first square that holds a face it meets.
#include "start_finder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace cityimport {

using citykit::Vec3;

namespace {

constexpr float kLevel = 0.7f;           // |normal.y| of a face tilted less than about 45 degrees
constexpr float kLongEnough = 100.0f;    // a clear line this long is as good as any longer
constexpr float kShortestClear = 10.0f;  // less, and the rider would face a wall
// Neighbouring directions are 22.5 degrees apart.
constexpr int kDirections = 16;
constexpr int kCandidatesPerSide = 21;
// How far a level face may lie above or below the start's height and still be the ground under it.
constexpr float kGroundTolerance = 0.5f;

Vec3 Minus(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
bool Finite(const Vec3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The distance along the ray to the face, either side of it, if it meets it ahead.
std::optional<float> Hit(const Vec3& origin, const Vec3& direction, const Vec3& a, const Vec3& b, const Vec3& c)
{
    // Solves origin + t * direction = a + u * e1 + v * e2 for t, u and v (the Möller–Trumbore
    // method). The sign of det depends on which side faces the ray; dividing by it makes both
    // sides count.
    const Vec3 e1 = Minus(b, a), e2 = Minus(c, a);
    const Vec3 p = Cross(direction, e2);
    const float det = Dot(e1, p);
    // Zero means that the ray runs parallel to the face or that the face has no area.
    if (det == 0.0f || !std::isfinite(det))
        return std::nullopt;
    const float inverse = 1.0f / det;
    const Vec3 s = Minus(origin, a);
    const float u = Dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return std::nullopt;
    const Vec3 q = Cross(s, e1);
    const float v = Dot(direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return std::nullopt;
    const float t = Dot(e2, q) * inverse;
    // The small minimum drops hits behind the origin and a face the origin itself lies on.
    return t > 1e-4f ? std::optional<float>(t) : std::nullopt;
}

}  // namespace

// Keeps references to both vectors, so they must outlive this object and stay unchanged, and every
// face index must be within `points`. Each early return leaves m_usable false, and the queries
// then find no faces.
SceneRays::SceneRays(const std::vector<Vec3>& points, const std::vector<citykit::Triangle>& faces)
    : m_points(points), m_faces(faces)
{
    constexpr float kMax = std::numeric_limits<float>::max();
    m_bounds = {{kMax, kMax, kMax}, {-kMax, -kMax, -kMax}};
    for (const citykit::Triangle& f : faces)
        for (const std::uint32_t i : {f.a, f.b, f.c}) {
            const Vec3& v = points[i];
            if (!Finite(v))
                return;
            m_bounds.low = {std::min(m_bounds.low.x, v.x), std::min(m_bounds.low.y, v.y),
                            std::min(m_bounds.low.z, v.z)};
            m_bounds.high = {std::max(m_bounds.high.x, v.x), std::max(m_bounds.high.y, v.y),
                             std::max(m_bounds.high.z, v.z)};
        }
    const float width = m_bounds.high.x - m_bounds.low.x, depth = m_bounds.high.z - m_bounds.low.z;
    // Finite coordinates can still be so far apart that their difference overflows to infinity,
    // which would make the square size useless.
    if (faces.empty() || !std::isfinite(width) || !std::isfinite(depth))
        return;
    // About two faces a square, at most 256 squares a side.
    const int side = std::clamp(int(std::sqrt(double(faces.size()) / 2.0)), 1, 256);
    // With 20,000 faces, side is 100; a model 200 wide and 50 deep then gets squares of 2, in 100
    // columns and 25 rows. The 1e-3 minimum keeps the size above zero for a model with no extent
    // on the ground.
    m_cellSize = std::max({width, depth, 1e-3f}) / float(side);
    m_columns = std::clamp(int(std::ceil(width / m_cellSize)), 1, side);
    m_rows = std::clamp(int(std::ceil(depth / m_cellSize)), 1, side);
    m_cells.resize(std::size_t(m_columns) * std::size_t(m_rows));
    // A face goes into every square its bounding rectangle touches. A slanting one is therefore
    // also listed in squares it does not cross, and the exact tests are left to the queries.
    for (std::uint32_t i = 0; i < faces.size(); ++i) {
        const Vec3 &a = points[faces[i].a], &b = points[faces[i].b], &c = points[faces[i].c];
        const int x0 = CellOf(std::min({a.x, b.x, c.x}) - m_bounds.low.x, m_columns);
        const int x1 = CellOf(std::max({a.x, b.x, c.x}) - m_bounds.low.x, m_columns);
        const int z0 = CellOf(std::min({a.z, b.z, c.z}) - m_bounds.low.z, m_rows);
        const int z1 = CellOf(std::max({a.z, b.z, c.z}) - m_bounds.low.z, m_rows);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                m_cells[std::size_t(z) * std::size_t(m_columns) + std::size_t(x)].push_back(i);
    }
    // Zero stands for "no ray yet"; Clear raises m_ray before using it, so the first ray is number
    // 1.
    m_seen.assign(faces.size(), 0);
    m_usable = true;
}

// Turns a distance from the low edge into a square number from 0 to cells - 1. The high edge
// belongs to the last square: with 100 squares of 2, an offset of 200 gives 100 and is brought
// back to 99.
int SceneRays::CellOf(float offset, int cells) const
{
    // Clamped as a float: a point far outside (or not a number) is no integer to convert.
    const float cell = std::floor(offset / m_cellSize);
    // Written as a negation so that not-a-number, which fails every comparison, goes to square 0
    // too.
    if (!(cell > 0.0f))
        return 0;
    return cell >= float(cells - 1) ? cells - 1 : int(cell);
}

// Calls visit(height, level) for each face above or below the point, in index order and not by
// height. A point on an edge shared by two faces is reported for both.
template <typename Visit>
void SceneRays::FacesOver(float x, float z, Visit visit) const
{
    if (!m_usable || x < m_bounds.low.x || x > m_bounds.high.x || z < m_bounds.low.z || z > m_bounds.high.z)
        return;
    const std::size_t cell = std::size_t(CellOf(z - m_bounds.low.z, m_rows)) * std::size_t(m_columns) +
                             std::size_t(CellOf(x - m_bounds.low.x, m_columns));
    for (const std::uint32_t i : m_cells[cell]) {
        const Vec3 &a = m_points[m_faces[i].a], &b = m_points[m_faces[i].b], &c = m_points[m_faces[i].c];
        // Twice the signed area of the face seen from above. Dividing by it gives u and v, the
        // weights of b and c, the same for either winding.
        const float d = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        if (d == 0.0f)
            continue;  // seen edge-on from above: a wall
        const float u = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / d;
        const float v = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / d;
        if (u < 0.0f || v < 0.0f || u + v > 1.0f)
            continue;
        const Vec3 n = Cross(Minus(b, a), Minus(c, a));
        const float length = std::sqrt(Dot(n, n));
        // The height is blended from the corners: with a, b and c at 0, 4 and 8, u = 0.5 and v =
        // 0.25 give 4. The absolute value lets a face count as level whichever way its normal
        // points, and multiplying by the length saves normalising it.
        visit(a.y + u * (b.y - a.y) + v * (c.y - a.y), length > 0.0f && std::abs(n.y) >= kLevel * length);
    }
}

// Under a roof this gives the roof, not the street below it, so whatever stands on this surface
// has open sky above.
std::optional<SceneRays::Surface> SceneRays::Top(float x, float z) const
{
    std::optional<Surface> top;
    FacesOver(x, z, [&](float height, bool level) {
        if (!top || height > top->height)
            top = Surface {height, level};
    });
    return top;
}

// Unlike Top, this considers every face over the point, so a street under a bridge is still found.
bool SceneRays::LevelAt(float x, float z, float height, float tolerance) const
{
    bool found = false;
    FacesOver(x, z, [&](float y, bool level) { found = found || (level && std::abs(y - height) <= tolerance); });
    return found;
}

// Distances are in lengths of (dx, dz), hence the need for a unit direction. Although const, it
// writes m_ray and m_seen, so two threads must not call it on the same object at once.
float SceneRays::Clear(const Vec3& from, float dx, float dz, float limit) const
{
    if (!m_usable)
        return limit;
    // Where the ray is over the grid: [enter, leave] along it.
    float enter = 0.0f, leave = limit;
    const float origin[2] = {from.x, from.z}, direction[2] = {dx, dz};
    const float low[2] = {m_bounds.low.x, m_bounds.low.z}, high[2] = {m_bounds.high.x, m_bounds.high.z};
    for (int axis = 0; axis < 2; ++axis) {
        // A ray parallel to these two edges would divide by zero below. It either stays between
        // them all the way or misses the grid.
        if (direction[axis] == 0.0f) {
            if (origin[axis] < low[axis] || origin[axis] > high[axis])
                return limit;
            continue;
        }
        float t0 = (low[axis] - origin[axis]) / direction[axis], t1 = (high[axis] - origin[axis]) / direction[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    if (enter > leave)
        return limit;
    const float startX = from.x + dx * enter - low[0], startZ = from.z + dz * enter - low[1];
    int cx = CellOf(startX, m_columns), cz = CellOf(startZ, m_rows);
    const int stepX = dx > 0 ? 1 : -1, stepZ = dz > 0 ? 1 : -1;
    const float inf = std::numeric_limits<float>::infinity();
    // The ray length needed to cross one square along x. Infinity, for a ray that does not move in
    // x, means that the walk never steps that way.
    const float deltaX = dx != 0.0f ? m_cellSize / std::abs(dx) : inf;
    const float deltaZ = dz != 0.0f ? m_cellSize / std::abs(dz) : inf;
    // The ray length at which the next column begins. With squares of 2, startX = 3, dx = 0.5 and
    // enter = 0, the edge at 4 is reached after 2, and the one after it deltaX = 4 later.
    float nextX = dx != 0.0f ? enter + (float(cx + (dx > 0 ? 1 : 0)) * m_cellSize - startX) / dx : inf;
    float nextZ = dz != 0.0f ? enter + (float(cz + (dz > 0 ? 1 : 0)) * m_cellSize - startZ) / dz : inf;
    const Vec3 direction3 = {dx, 0.0f, dz};
    // A new number makes all marks in m_seen out of date without clearing the array.
    ++m_ray;
    float nearest = limit;
    while (cx >= 0 && cx < m_columns && cz >= 0 && cz < m_rows) {
        for (const std::uint32_t i : m_cells[std::size_t(cz) * std::size_t(m_columns) + std::size_t(cx)]) {
            // A face listed in several squares is tried once per ray. Nothing is lost, since Hit
            // tests the whole face and `nearest` carries over to later squares.
            if (m_seen[i] == m_ray)
                continue;
            m_seen[i] = m_ray;
            const std::optional<float> t =
                Hit(from, direction3, m_points[m_faces[i].a], m_points[m_faces[i].b], m_points[m_faces[i].c]);
            if (t && *t < nearest)
                nearest = *t;
        }
        const float next = std::min(nextX, nextZ);
        // A face listed here may be struck further on, beyond this square. With a hit at 9 and the
        // square ending at 4, the walk goes on, as a face in a later square could be met at 6.
        // Only a hit no further than the square's end is final.
        if (nearest <= next || next > leave)
            break;
        if (nextX < nextZ) {
            cx += stepX;
            nextX += deltaX;
        } else {
            cz += stepZ;
            nextZ += deltaZ;
        }
    }
    return std::min(nearest, limit);
}

namespace {

// The surface a candidate stands on, with the plane (when there is one) under everything.
class Ground {
public:
    Ground(const SceneRays& rays, std::optional<float> plane) : m_rays(rays), m_plane(plane) { }

    struct Stand {
        SceneRays::Surface surface;
        bool onPlane;
    };
    std::optional<Stand> At(float x, float z) const
    {
        const std::optional<SceneRays::Surface> face = m_rays.Top(x, z);
        // The plane counts where the model has no face or only a lower one, which the plane would
        // cover. A face at exactly the plane's height is taken as the model's own.
        if (m_plane && (!face || face->height < *m_plane))
            return Stand {{*m_plane, true}, true};
        if (face)
            return Stand {*face, false};
        return std::nullopt;
    }

    // A sudden drop close around (x, z): the edge of a roof, or of the model itself.
    bool DropsAround(float x, float z, float ground) const
    {
        for (const float radius : {5.0f, 10.0f, 20.0f})
            for (int k = 0; k < 8; ++k) {
                const float angle = float(k) * std::numbers::pi_v<float> / 4;
                const std::optional<Stand> there = At(x + radius * std::cos(angle), z + radius * std::sin(angle));
                const bool close = radius <= 10.0f;
                // At 5 and 10, finding nothing or a drop of more than 2.5 is enough to refuse the
                // place. At 20, finding nothing is accepted and the drop must exceed 5. From a
                // ground of 12, a surface at 9 therefore refuses the place at 10 but not at 20.
                // Rises are not looked at.
                if (!there ? close : there->surface.height < ground - (close ? kHeadRoom : 2 * kHeadRoom))
                    return true;
            }
        return false;
    }

private:
    const SceneRays& m_rays;
    std::optional<float> m_plane;
};

// The longest clear line from `eye`, counted up to `enough`; of lines as long, the one
// nearest the model's own forward (+z).
float LongestLine(const SceneRays& rays, const Vec3& eye, float limit, float enough, float& headingX, float& headingZ)
{
    // Below any possible line, so the first direction is taken and the heading is set.
    float longest = -1;
    for (int step = 0; step < kDirections; ++step) {
        const int i = step % 2 == 0 ? step / 2 : kDirections - (step + 1) / 2;  // 0, 15, 1, 14, ...
        const float angle = float(i) * 2 * std::numbers::pi_v<float> / kDirections;
        // Sine for x and cosine for z make angle 0 point along +z.
        const float dx = std::sin(angle), dz = std::cos(angle);
        const float line = std::min(rays.Clear(eye, dx, dz, limit), enough);
        // A later direction has to win by a thousandth of `enough`. Otherwise rounding differences
        // between equal lines could turn the rider away from +z.
        if (line > longest + 1e-3f * enough) {
            longest = line;
            headingX = dx;
            headingZ = dz;
        }
    }
    return longest;
}

}  // namespace

// Tries places from the middle outwards and keeps the one with the longest clear line, or stops at
// the first whose line is practically long enough. Returns nothing when no place passes, so the
// caller needs another way to choose a start.
std::optional<StartPoint> FindOpenGround(const SceneRays& rays, std::optional<float> plane)
{
    if (!rays.Usable())
        return std::nullopt;
    const SceneBounds& b = rays.Bounds();
    const float width = b.high.x - b.low.x, depth = b.high.z - b.low.z;
    // Half the shorter side, kept between 10 and 100: a footprint of 300 by 120 asks for 60, one
    // of 500 by 400 for 100, and one of 12 by 12 for 10.
    const float enough = std::min(kLongEnough, 0.5f * std::max(std::min(width, depth), 2 * kShortestClear));
    // Also caps the measured lines, so a model whose longer side is under 10 cannot reach the
    // shortest line accepted below.
    const float limit = std::max(width, depth);
    const Ground ground(rays, plane);

    // The middle first, then the places nearest it.
    const float middleX = (b.low.x + b.high.x) / 2, middleZ = (b.low.z + b.high.z) / 2;
    std::vector<std::pair<float, float>> candidates = {{middleX, middleZ}};
    // Samples the middle of each of 21 by 21 equal parts, which keeps the places off the outer
    // edge: over a width of 210 they lie at 5, 15 and so on up to 205.
    for (int i = 0; i < kCandidatesPerSide; ++i)
        for (int j = 0; j < kCandidatesPerSide; ++j)
            candidates.emplace_back(b.low.x + (float(i) + 0.5f) / kCandidatesPerSide * width,
                                    b.low.z + (float(j) + 0.5f) / kCandidatesPerSide * depth);
    // Sorting starts after the first entry so that the middle keeps its place. The stable sort
    // leaves places equally far away in grid order, which makes the choice repeatable.
    std::stable_sort(candidates.begin() + 1, candidates.end(), [&](const auto& p, const auto& q) {
        return std::hypot(p.first - middleX, p.second - middleZ) < std::hypot(q.first - middleX, q.second - middleZ);
    });

    std::optional<StartPoint> best;
    for (const auto& [x, z] : candidates) {
        const std::optional<Ground::Stand> stand = ground.At(x, z);
        if (!stand || !stand->surface.level)
            continue;  // nothing to stand on, or a slope
        const float height = stand->surface.height;
        if (ground.DropsAround(x, z, height))
            continue;
        float headingX = 0, headingZ = 1;
        const float longest = LongestLine(rays, {x, height + kEyeHeight, z}, limit, enough, headingX, headingZ);
        if (longest < std::min(kShortestClear, enough))
            continue;
        // Strictly longer, so of places with equal lines the one nearer the middle stays.
        if (!best || longest > best->clearLine)
            best = StartPoint {x, z, height, headingX, headingZ, longest, stand->onPlane};
        // Lines are capped at `enough`, so a later place could gain at most about one per cent.
        if (longest >= 0.99f * enough)
            break;
    }
    return best;
}

// Only the distance along z is searched: the eye sits at the middle of the model's width, 10 above
// `ground`, and looks along +z. The heading keeps its default and clearLine stays 0, as no ray is
// cast.
StartPoint FrameFromOutside(const SceneBounds& bounds, float ground)
{
    // The ride's camera from the rider's start: 20 m behind, 10 m up, looking at the
    // ground 30 m ahead; a 45-degree view each way (the picture is stretched to the screen).
    constexpr float kBehind = 20, kUp = 10, kAhead = 30;
    // Tangent of half the 45-degree view, less a tenth: about 0.373, so a corner 100 deep may lie
    // some 37 off the centre line.
    const float reach = std::tan(std::numbers::pi_v<float> / 8) * 0.9f;  // a little margin
    const float lookLength = std::hypot(kUp, kBehind + kAhead);
    const Vec3 forward = {0, -kUp / lookLength, (kBehind + kAhead) / lookLength};
    const Vec3 up = {0, (kBehind + kAhead) / lookLength, kUp / lookLength};
    const float x = (bounds.low.x + bounds.high.x) / 2;
    const auto fits = [&](float eyeZ) {
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 p = {corner & 1 ? bounds.high.x : bounds.low.x, corner & 2 ? bounds.high.y : bounds.low.y,
                            corner & 4 ? bounds.high.z : bounds.low.z};
            // The corner as seen from the eye. Its parts along `forward` and `up` are its depth
            // and its height in the picture. The box is convex, so with its eight corners in view
            // the rest of it is too.
            const Vec3 v = {p.x - x, p.y - (ground + kUp), p.z - eyeZ};
            const float depth = Dot(v, forward);
            if (depth < 1.5f || std::abs(v.x) > reach * depth || std::abs(Dot(v, up)) > reach * depth)
                return false;
        }
        return true;
    };
    // Steps of 2% overshoot the nearest fitting distance by no more than about that much. The
    // upper bound ends the loop after some 880 steps if nothing fits, and the last distance is
    // then used as it is.
    float distance = 0.25f;
    while (distance < 1e7f && !fits(bounds.low.z - distance))
        distance *= 1.02f;
    StartPoint start;
    start.x = x;
    // The search placed the eye, and the rider stands 20 ahead of it: with the model's near side
    // at 0 and a distance of 100, the eye is at -100 and the rider at -80.
    start.z = bounds.low.z - distance + kBehind;
    start.ground = ground;
    start.onPlane = true;
    return start;
}

// Makes two tests: a level face close under the start itself, then a count over the whole
// footprint. A start on the bare plane fails the first one.
bool HasGround(const SceneRays& rays, const StartPoint& start)
{
    if (!rays.LevelAt(start.x, start.z, start.ground, kGroundTolerance))
        return false;
    // Hills and steps count as ground; a roof well above the start does not.
    const SceneBounds& b = rays.Bounds();
    // A model 40 high allows 10 either way; one 6 high would allow only 1.5, so the head room of
    // 2.5 applies.
    const float around = std::max(kHeadRoom, 0.25f * (b.high.y - b.low.y));
    constexpr int kSamples = 16;
    int covered = 0;
    for (int i = 0; i < kSamples; ++i)
        for (int j = 0; j < kSamples; ++j) {
            const float x = b.low.x + (float(i) + 0.5f) / kSamples * (b.high.x - b.low.x);
            const float z = b.low.z + (float(j) + 0.5f) / kSamples * (b.high.z - b.low.z);
            covered += rays.LevelAt(x, z, start.ground, around) ? 1 : 0;
        }
    // Of the 256 samples, 128 are enough. Doubling the count keeps the comparison in whole
    // numbers.
    return covered * 2 >= kSamples * kSamples;
}

}  // namespace cityimport
