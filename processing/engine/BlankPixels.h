// Blank pixels (NaN: no value, as read from a FITS BLANK) in the gray
// filters. A filter reads a copy of its source in which every blank pixel
// within the filter's reach of a finite one holds the mean of the finite
// pixels around it, so each output is computed from finite values only; the
// blank pixels themselves are blank again in the result. An image without
// blank pixels takes none of this: its filters run on the pixels as they are.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace vexm5 {
class Image;
}

class BlankPixels {
public:
    // Finds the blank pixels of `src` (one float channel). When there are
    // any, makes the filled copy, good for a filter that reads `reach`
    // pixels (Chebyshev distance) around each output.
    BlankPixels(const vexm5::Image& src, int reach);
    ~BlankPixels();

    bool Any() const { return !at_.empty(); }
    // What the filter reads: the filled copy, or `src` itself without blanks.
    const vexm5::Image& Source(const vexm5::Image& src) const;
    // Blanks the pixels that were blank (same size as the source).
    void Restore(vexm5::Image& dst) const;
    // Whether pixel index i (row-major) was blank.
    const std::vector<std::size_t>& Indices() const { return at_; }

private:
    std::vector<std::size_t> at_; // row-major indices, ascending
    std::unique_ptr<vexm5::Image> filled_;
};
