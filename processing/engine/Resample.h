// Filtered resampling of colour pictures (general filtered image rescaling):
// separable, the filter widened by the reduction factor when shrinking so that
// a smaller picture is a low-passed one, weights normalised to 1, edge pixels
// replicated. Pixel frame as in Warp.h: output pixel i samples the source at
// (i + 0.5) / scale.
#pragma once

#include "Warp.h"

#include <cstdint>

namespace vexresample {

// The filter indexes of the colour Resize command, in its list's order.
enum Filter : int { Triangle = 0, Hermite = 1, Bell = 2, BSpline = 3, Lanczos3 = 4, Mitchell = 5 };

// The filter's value at t and its support (the filter is 0 for |t| >= support).
double FilterValue(int filter, double t);
double FilterSupport(int filter);

// Resamples three interleaved bytes per pixel (blue, green, red) from src to
// dst's size; rows in parallel. Throws Exception for an unknown filter.
void ResizeBGR(vexwarp::Plane<const std::uint8_t> src, vexwarp::Plane<std::uint8_t> dst, int filter);

} // namespace vexresample
