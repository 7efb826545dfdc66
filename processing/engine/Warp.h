// Affine warps by inverse mapping, in double precision, for the geometric
// operations of both engines (shift, rotation, resize, registration).
//
// Pixel frame: pixel (x, y) covers [x, x+1) x [y, y+1), so its centre is
// (x + 0.5, y + 0.5) and an image's centre is (w/2, h/2). A map takes a point
// of the destination to the point of the source it shows. A destination pixel
// whose centre maps outside the source rectangle [0, w] x [0, h] gets the fill
// value; inside it, interpolation reads the neighbours with the edge pixels
// replicated. Rows are processed in parallel; every pixel is computed on its
// own, so results do not depend on the thread count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexwarp {

// Interpolation codes of the geometric operations.
enum Interpolation : int { Nearest = 0, Linear = 1, Cubic = 2 };

// p' = (xx * x + xy * y + tx, yx * x + yy * y + ty).
struct AffineMap {
    double xx = 1.0, xy = 0.0, tx = 0.0;
    double yx = 0.0, yy = 1.0, ty = 0.0;

    AffineMap Inverse() const; // throws Exception for a singular map
    // The map that applies this one after `first`.
    AffineMap After(const AffineMap& first) const;
    void Apply(double x, double y, double* ox, double* oy) const {
        *ox = xx * x + xy * y + tx;
        *oy = yx * x + yy * y + ty;
    }
};

AffineMap Translation(double dx, double dy);
AffineMap Scaling(double sx, double sy);
// The turn of the program's rotations, with rows counted downwards:
// (x, y) -> (x cos a + y sin a, y cos a - x sin a), so a positive angle turns
// the picture counter-clockwise on screen. Multiples of 90 degrees are exact.
AffineMap Rotation(double degrees);
// Turns about (cx, cy): p' = R(p - c) + c.
AffineMap RotationAbout(double cx, double cy, double degrees);
// cos and sin of an angle in degrees, exact at multiples of 90.
void CosSinDegrees(double degrees, double* c, double* s);

// A plane of samples: `channels` interleaved values per pixel, `stride` bytes
// from one row to the next.
template <class T> struct Plane {
    T* data = nullptr;
    int width = 0, height = 0;
    std::ptrdiff_t stride = 0;
};

// dst(p) = src(inverse(p)) for every destination pixel; one channel of floats.
void WarpAffine(Plane<const float> src, Plane<float> dst, const AffineMap& inverse, int interpolation,
                float fill);
// The same for three interleaved bytes (blue, green, red); interpolated values
// are rounded and limited to 0..255.
void WarpAffineBGR(Plane<const std::uint8_t> src, Plane<std::uint8_t> dst, const AffineMap& inverse,
                   int interpolation, const std::uint8_t fill[3]);

// dst = src scaled to dst's size (the map Scaling(dw / sw, dh / sh)): the
// same samples as WarpAffine with that map, computed as two one-dimensional
// passes for linear and cubic interpolation. No pixel maps outside, so no
// fill is needed.
void Resize(Plane<const float> src, Plane<float> dst, int interpolation);

} // namespace vexwarp
