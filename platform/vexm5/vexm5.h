// vexm5: the imaging kit behind the pixel store and the engines.
// Images are one channel of 32-bit floats (gray documents) or three
// interleaved unsigned bytes (colour work), with contiguous rows.
// Every error throws vexm5::Error, which is the program's Exception, so the
// command paths need to know no error type of the kit; nothing in here ends
// the process.
#pragma once

#include "Exception.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace vexm5 {

class Error : public Exception {
public:
    explicit Error(const std::string& what) : Exception(what) {}
};

enum class Depth : std::uint8_t { F32, U8 };

// Region of interest: channel of interest (0 = all), offset and size in pixels.
struct ROI {
    int coi = 0;
    int xOffset = 0;
    int yOffset = 0;
    int width = 0;
    int height = 0;
};

enum class BorderMode : std::uint8_t { Constant, Replicate, Reflect, Wrap };
enum BorderSide : unsigned { SideTop = 1, SideBottom = 2, SideLeft = 4, SideRight = 8, SideAll = 15 };

// Owns its pixel buffer. Rows are contiguous: row y starts at data() + y * rowBytes(),
// and rowBytes() == width * channels * bytes per sample (no padding), so the whole
// image is one block of sizeBytes() bytes.
class Image {
public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    Depth depth() const { return depth_; }
    std::size_t rowBytes() const { return rowBytes_; }
    std::size_t sizeBytes() const { return rowBytes_ * static_cast<std::size_t>(height_); }
    std::size_t pixelCount() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_); }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    float* rowF(int y) { return reinterpret_cast<float*>(data_ + rowBytes_ * static_cast<std::size_t>(y)); }
    const float* rowF(int y) const {
        return reinterpret_cast<const float*>(data_ + rowBytes_ * static_cast<std::size_t>(y));
    }
    std::uint8_t* rowU8(int y) { return data_ + rowBytes_ * static_cast<std::size_t>(y); }
    const std::uint8_t* rowU8(int y) const { return data_ + rowBytes_ * static_cast<std::size_t>(y); }
    float* pixelsF() { return reinterpret_cast<float*>(data_); }
    const float* pixelsF() const { return reinterpret_cast<const float*>(data_); }

    // The attached region of interest, or null for the whole image.
    const ROI* roi() const { return roi_.get(); }
    void setROI(std::unique_ptr<ROI> roi) { roi_ = std::move(roi); }
    void clearROI() { roi_.reset(); }

    BorderMode borderMode(BorderSide side) const;
    float borderValue() const { return borderValue_; }
    void setBorderMode(BorderMode mode, unsigned sides, float value = 0.0f);

private:
    friend std::unique_ptr<Image> allocate(int, int, int, Depth, bool, double);
    Image() = default;
    int width_ = 0, height_ = 0, channels_ = 1;
    Depth depth_ = Depth::F32;
    std::size_t rowBytes_ = 0;
    std::uint8_t* data_ = nullptr;
    std::unique_ptr<ROI> roi_;
    BorderMode border_[4] = {BorderMode::Replicate, BorderMode::Replicate, BorderMode::Replicate,
                             BorderMode::Replicate};
    float borderValue_ = 0.0f;
};

// Largest side the kit allocates; larger requests throw.
constexpr int MaxSide = 65536;

// Allocates width x height x channels samples of the given depth; fills them with
// `value` when `fill` is true, else leaves them uninitialised. Throws on bad sizes or
// when memory cannot be had. Large buffers are asked for with transparent huge pages.
std::unique_ptr<Image> allocate(int width, int height, int channels, Depth depth, bool fill,
                                double value = 0.0);
// One channel of floats (the gray document's store).
std::unique_ptr<Image> allocateFP(int width, int height, bool fill, float value = 0.0f);
// Three interleaved bytes per pixel (B, G, R).
std::unique_ptr<Image> allocateBGR(int width, int height, bool fill, std::uint8_t value = 0);

// A deep copy: pixels, region of interest and border modes.
std::unique_ptr<Image> clone(const Image& src);

std::unique_ptr<ROI> createROI(int coi, int xOffset, int yOffset, int width, int height);

// Smallest and largest sample of a float image over its region of interest (the
// whole image without one). NaN and infinite samples are skipped; when no finite
// sample exists both results are 0. Throws for byte images.
void minMaxFP(const Image& img, float* min, float* max);

// The finite range of an operation's output, gathered inside the
// operation's own pass (a few rows at a time, while they are in cache) so
// that the header update after it need not read the image again. Min and
// max are exact, so any split over threads merges to the same range.
struct FiniteRange {
    float min = std::numeric_limits<float>::infinity();
    float max = -std::numeric_limits<float>::infinity();
    // Takes in the finite samples of p[0..n-1]; NaN and infinities are
    // left out.
    void add(const float* p, std::size_t n);
    void merge(const FiniteRange& other) {
        min = other.min < min ? other.min : min;
        max = other.max > max ? other.max : max;
    }
    // Whether any finite sample was taken in.
    bool any() const { return min <= max; }
};

// Point operations on one-channel float images, in place, parallel over rows.
// A region of interest, when attached, limits them to its rectangle.
void addScalarFP(Image& img, float value);
void multiplyScalarFP(Image& img, float value);
void setFP(Image& img, float value);

// Adds noise to every sample of a float image. The sequence depends only on the
// seed and the sample's index, so equal seeds give equal noise whatever the
// thread count.
void addUniformNoiseFP(Image& img, float low, float high, unsigned seed);
void addGaussianNoiseFP(Image& img, float mean, float stdDev, unsigned seed);

enum class FlipAxis : std::uint8_t { Horizontal = 0, Vertical = 1 };
// Mirrors in place: Horizontal reverses the row order (top row to bottom),
// Vertical reverses the columns. Works for any depth and channel count.
void mirror(Image& img, FlipAxis axis);

// Copies the source rectangle (x, y, width, height, inside the source) into the
// top-left corner of dst; both images must have the same depth and channels and
// dst must be at least width x height.
void copyRegion(const Image& src, int x, int y, int width, int height, Image& dst);

} // namespace vexm5
