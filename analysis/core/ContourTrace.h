// Contour lines of a grid of values by marching squares. No widgets: tests
// and benchmarks call it directly.
#pragma once

#include <vector>

struct ContourSegment {
    double x0, y0, x1, y1; // grid coordinates: x the column, y the row
};

// Every segment where the bilinear-by-edges surface of the w x h values
// (row-major) crosses level; a cell whose four corners straddle the level
// on both diagonals (a saddle) is split by the mean of its corners.
// Segments are appended to out, which keeps its capacity between calls.
void TraceContour(const float* values, int w, int h, double level, std::vector<ContourSegment>& out);

// count levels evenly spaced strictly between lo and hi (none at either end).
std::vector<double> ContourLevels(double lo, double hi, int count);
