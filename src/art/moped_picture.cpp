// The moped, drawn pixel by pixel on a small canvas: wheels as rings, the body as boxes,
// fork and step board as lines. Nothing is blended, so every pixel is one of a few colours.
#include "art/moped_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace art {

namespace {

constexpr picture::Rgb kTyre {30, 30, 30};
constexpr picture::Rgb kBody {200, 40, 30};
constexpr picture::Rgb kMetal {210, 210, 210};

class Canvas {
public:
    Canvas(int width, int height) : m_picture {width, height, {}}
    {
        m_picture.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
        Fill(0, 0, width, height, kMopedGround);
    }

    void Put(int x, int y, picture::Rgb c)
    {
        if (x < 0 || y < 0 || x >= m_picture.width || y >= m_picture.height)
            return;
        std::uint8_t* p = &m_picture.rgba[(std::size_t(y) * std::size_t(m_picture.width) + std::size_t(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
    }
    void Fill(int x, int y, int w, int h, picture::Rgb c)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                Put(i, j, c);
    }
    // A ring between the two radii around (cx, cy).
    void Ring(float cx, float cy, float inner, float outer, picture::Rgb c)
    {
        for (int y = 0; y < m_picture.height; ++y) {
            for (int x = 0; x < m_picture.width; ++x) {
                const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
                if (d >= inner && d <= outer)
                    Put(x, y, c);
            }
        }
    }
    void Line(int x0, int y0, int x1, int y1, picture::Rgb c)
    {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int s = 0; s <= steps; ++s) {
            const float t = steps == 0 ? 0.0f : float(s) / float(steps);
            Put(int(std::lround(float(x0) + t * float(x1 - x0))), int(std::lround(float(y0) + t * float(y1 - y0))), c);
        }
    }
    picture::Picture Take() { return std::move(m_picture); }

private:
    picture::Picture m_picture;
};

}  // namespace

picture::Picture MopedPicture()
{
    Canvas c(kMopedWidth, kMopedHeight);
    // Wheels.
    c.Ring(8.5f, 27.5f, 3.0f, 6.5f, kTyre);
    c.Ring(29.5f, 27.5f, 3.0f, 6.5f, kTyre);
    c.Ring(8.5f, 27.5f, 0.0f, 1.5f, kMetal);
    c.Ring(29.5f, 27.5f, 0.0f, 1.5f, kMetal);
    // Body between the wheels, seat and the rear rack.
    c.Fill(10, 20, 14, 5, kBody);
    c.Fill(5, 17, 12, 3, kBody);
    c.Fill(6, 14, 9, 3, kTyre);
    // Fork, handlebar and headlight.
    c.Line(29, 27, 25, 10, kMetal);
    c.Line(30, 27, 26, 10, kMetal);
    c.Fill(22, 8, 8, 2, kTyre);
    c.Fill(29, 12, 3, 3, kMetal);
    // Step board to the front.
    c.Line(17, 24, 27, 16, kBody);
    c.Line(18, 24, 28, 16, kBody);
    return c.Take();
}

}  // namespace art
