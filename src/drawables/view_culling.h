// What of a mesh the camera can see. A cluster of faces whose bound lies wholly outside the
// view, or wholly behind large opaque faces drawn in the same pass, shows no pixel: the
// drawables skip it. Both tests only ever answer "hidden" when that is certain, so the
// picture is the one the whole mesh would give.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/device/d3d_types.h"

namespace culling {

struct Box {
    D3DVECTOR low;
    D3DVECTOR high;
};

// A 4 x 4 transform in double, rows as the device's matrices (a point is a row vector).
struct ClipTransform {
    double m[4][4];

    static ClipTransform Of(const D3DMATRIX& objectToClip);
    // x, y, z, w in clip space.
    void Apply(const D3DVECTOR& p, double out[4]) const
    {
        for (int c = 0; c < 4; ++c)
            out[c] = double(p.x) * m[0][c] + double(p.y) * m[1][c] + double(p.z) * m[2][c] + m[3][c];
    }
};

// The view's sides as planes in the object's own axes: x and y within w, and w above zero
// (in front of the eye). Near and far are left out: the eye plane holds whatever depth
// range the renderer clips to, and nothing this system draws reaches the far plane.
class ViewVolume {
public:
    explicit ViewVolume(const ClipTransform& objectToClip);
    // False only when every point of the box is beyond one of the planes.
    bool MayShow(const Box& box) const;
    // True only when every point of the box is within all the planes.
    bool Contains(const Box& box) const;
    // The least w (distance along the line of sight) of any point of the box.
    double NearestW(const Box& box) const;

private:
    double m_planes[5][4];
};

// The plane of a flat face in the object's own axes: its normal by the right-hand rule from
// the first three corners, and the offset that makes the plane's value zero on the face.
struct FacePlane {
    double normal[3];
    double offset;

    static FacePlane Of(std::span<const D3DVECTOR> corners);
};

// A coarse depth buffer of occluders in tiles of kTilePixels square over the viewport. A tile
// holds the farthest depth an occluder has anywhere over it, and only an occluder that covers
// the whole tile counts. Depth is the device's z / w (0 at the near plane, 1 at the far).
class OcclusionTiles {
public:
    static constexpr int kTilePixels = 16;

    // Empty tiles for a viewport of this size in pixels.
    void Reset(std::uint32_t width, std::uint32_t height, const ClipTransform& objectToClip);
    // A flat convex polygon (three or four corners in order) that writes depth wherever it
    // covers a pixel. Left out when a corner is at or behind the near plane, when it is not
    // flat or convex on screen, and when it turns its back to the eye (counter-clockwise on
    // screen, as the device's back faces): in a closed building that face lies behind its
    // front, so it would cost time and add no cover.
    void AddOccluder(std::span<const D3DVECTOR> corners);
    // False when a face of this plane turns its back to the eye, or its edge: AddOccluder
    // would leave it out. Found in the object's own space, before any corner is projected,
    // for about half of the faces offered. Rounding can only turn down a face that would
    // have been kept, which costs cover, never the picture.
    bool FacesEye(const FacePlane& plane) const
    {
        return plane.normal[0] * m_eye[0] + plane.normal[1] * m_eye[1] + plane.normal[2] * m_eye[2] +
                   plane.offset * m_eye[3] <
               0.0;
    }
    // True when every pixel the box's faces could reach is already covered nearer than any
    // point of the box, by more than the depth buffer can tell apart.
    bool Hides(const Box& box) const;

    int TilesAcross() const { return m_across; }
    int TilesDown() const { return m_down; }

private:
    struct Screen {
        double x, y, depth, w;
    };
    Screen Project(const D3DVECTOR& p) const;
    Screen ToScreen(const double (&clip)[4]) const;
    // Tiles left at their empty value outside [m_touched*]: a Reset refills only those.
    void Touch(int tx0, int ty0, int tx1, int ty1);

    ClipTransform m_transform {};
    // The eye as a homogeneous point of the object's space, scaled so that a face's plane
    // (its normal by the right-hand rule from its first three corners) has a negative value
    // there when the face turns its front to the eye on screen.
    double m_eye[4] {};
    double m_width = 0.0;
    double m_height = 0.0;
    int m_across = 0;
    int m_down = 0;
    std::vector<double> m_depth;  // per tile; above 1 where nothing covers it
    int m_touchedX0 = 0, m_touchedY0 = 0, m_touchedX1 = -1, m_touchedY1 = -1;
};

}  // namespace culling
