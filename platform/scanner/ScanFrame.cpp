#include "ScanFrame.h"

#include <algorithm>
#include <cstring>

namespace {

// Padding a scanner may add after the samples of a line; more is nonsense and
// is refused before the line buffer is allocated.
constexpr std::int64_t kMaxLinePadding = 65536;

template <int Depth> inline std::uint8_t sampleAt(const std::uint8_t* src, int i) {
    if constexpr (Depth == 8) {
        return src[i];
    } else if constexpr (Depth == 16) {
        std::uint16_t v;
        std::memcpy(&v, src + 2 * i, 2); // host byte order
        return static_cast<std::uint8_t>(v >> 8);
    } else {
        return ((src[i >> 3] >> (7 - (i & 7))) & 1) ? 255 : 0; // leftmost pixel in the top bit
    }
}

// One line of gray samples into all three bytes of each pixel. A set bit of
// line art is black, so one-bit gray is inverted.
template <int Depth> void grayLine(const std::uint8_t* src, int width, std::uint8_t* dst) {
    for (int x = 0; x < width; ++x) {
        std::uint8_t v = sampleAt<Depth>(src, x);
        if constexpr (Depth == 1) v = static_cast<std::uint8_t>(255 - v);
        dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
    }
}

template <int Depth> void rgbLine(const std::uint8_t* src, int width, std::uint8_t* dst) {
    for (int x = 0; x < width; ++x) {
        dst[3 * x + 2] = sampleAt<Depth>(src, 3 * x);
        dst[3 * x + 1] = sampleAt<Depth>(src, 3 * x + 1);
        dst[3 * x] = sampleAt<Depth>(src, 3 * x + 2);
    }
}

// One colour pass into its byte of each pixel (0 blue, 1 green, 2 red).
template <int Depth> void channelLine(const std::uint8_t* src, int width, int channel, std::uint8_t* dst) {
    for (int x = 0; x < width; ++x)
        dst[3 * x + channel] = sampleAt<Depth>(src, x);
}

unsigned passBit(ScanParameters::Frame f) {
    switch (f) {
    case ScanParameters::Frame::Red:
        return 1;
    case ScanParameters::Frame::Green:
        return 2;
    case ScanParameters::Frame::Blue:
        return 4;
    default:
        return 0;
    }
}

int passChannel(ScanParameters::Frame f) {
    switch (f) {
    case ScanParameters::Frame::Red:
        return 2;
    case ScanParameters::Frame::Green:
        return 1;
    default:
        return 0;
    }
}

} // namespace

TScanFrame::TScanFrame(int maxSide) : maxSide_(std::clamp(maxSide, 1, MaxSide)) {}

bool TScanFrame::fail(const QString& why) {
    if (!failed_) error_ = why;
    failed_ = true;
    inFrame_ = false;
    line_ = {};
    bgr_ = {};
    return false;
}

bool TScanFrame::Begin(const ScanParameters& p) {
    if (failed_) return false;
    if (inFrame_) return fail(QStringLiteral("The scanner started a frame inside another."));
    if (Complete()) return fail(QStringLiteral("The scanner sent more frames than a picture needs."));
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        return fail(
            QStringLiteral("The scanner sends %1 bits per sample, which is not supported.").arg(p.depth));
    if (p.pixelsPerLine < 1 || p.lines == 0 || p.lines < -1)
        return fail(QStringLiteral("The scanner announced an empty picture."));
    if (p.pixelsPerLine > maxSide_ || p.lines > maxSide_)
        return fail(QStringLiteral("The scanned picture is larger than %1 pixels a side.").arg(maxSide_));
    const bool single = p.format == ScanParameters::Frame::Gray || p.format == ScanParameters::Frame::RGB;
    const std::int64_t samples = p.format == ScanParameters::Frame::RGB ? 3 : 1;
    const std::int64_t needed = (p.pixelsPerLine * samples * p.depth + 7) / 8;
    if (p.bytesPerLine < needed || p.bytesPerLine > needed + kMaxLinePadding)
        return fail(QStringLiteral("The scanner announced lines of %1 bytes for %2 pixels.")
                        .arg(p.bytesPerLine)
                        .arg(p.pixelsPerLine));

    firstFrame_ = passesDone_ == 0;
    if (single && !firstFrame_)
        return fail(QStringLiteral("The scanner mixed colour passes with a whole frame."));
    if (!single) {
        if (passesDone_ & passBit(p.format))
            return fail(QStringLiteral("The scanner sent a colour pass twice."));
        if (!firstFrame_ && (p.pixelsPerLine != width_ || (p.lines != -1 && p.lines != rows_)))
            return fail(QStringLiteral("The colour passes of the scan differ in size."));
    }
    params_ = p;
    if (firstFrame_) {
        width_ = p.pixelsPerLine;
        rows_ = 0;
        bgr_.clear();
        if (p.lines > 0) bgr_.reserve(std::size_t(p.lines) * 3 * std::size_t(width_));
    }
    line_.assign(std::size_t(p.bytesPerLine), 0);
    linePos_ = 0;
    frameRows_ = 0;
    inFrame_ = true;
    return true;
}

bool TScanFrame::Add(const std::uint8_t* data, std::size_t size) {
    if (failed_) return false;
    if (!inFrame_) return fail(QStringLiteral("The scanner sent data outside a frame."));
    // The first frame may run to its announced lines (or the size limit when
    // it announced none); later passes to the rows of the first.
    const int limit = !firstFrame_ ? rows_ : params_.lines > 0 ? params_.lines : maxSide_;
    while (size > 0) {
        if (linePos_ == 0 && frameRows_ >= limit) {
            if (params_.lines > 0 || !firstFrame_)
                return fail(QStringLiteral("The scanner sent more lines than it announced."));
            return fail(QStringLiteral("The scanned picture is larger than %1 pixels a side.").arg(maxSide_));
        }
        const std::size_t n = std::min(size, line_.size() - linePos_);
        std::memcpy(line_.data() + linePos_, data, n);
        linePos_ += n;
        data += n;
        size -= n;
        if (linePos_ == line_.size()) convertLine();
    }
    return true;
}

void TScanFrame::convertLine() {
    const std::size_t rowBytes = 3 * std::size_t(width_);
    if (firstFrame_) bgr_.resize((std::size_t(frameRows_) + 1) * rowBytes, 0);
    std::uint8_t* dst = bgr_.data() + std::size_t(frameRows_) * rowBytes;
    const std::uint8_t* src = line_.data();
    const int ch = passChannel(params_.format);
    switch (params_.format) {
    case ScanParameters::Frame::Gray:
        if (params_.depth == 1)
            grayLine<1>(src, width_, dst);
        else if (params_.depth == 8)
            grayLine<8>(src, width_, dst);
        else
            grayLine<16>(src, width_, dst);
        break;
    case ScanParameters::Frame::RGB:
        if (params_.depth == 1)
            rgbLine<1>(src, width_, dst);
        else if (params_.depth == 8)
            rgbLine<8>(src, width_, dst);
        else
            rgbLine<16>(src, width_, dst);
        break;
    default:
        if (params_.depth == 1)
            channelLine<1>(src, width_, ch, dst);
        else if (params_.depth == 8)
            channelLine<8>(src, width_, ch, dst);
        else
            channelLine<16>(src, width_, ch, dst);
        break;
    }
    ++frameRows_;
    linePos_ = 0;
}

bool TScanFrame::End() {
    if (failed_) return false;
    if (!inFrame_) return fail(QStringLiteral("The scanner ended a frame it never started."));
    if (linePos_ != 0) return fail(QStringLiteral("The scan ended inside a line."));
    if (firstFrame_) {
        if (frameRows_ == 0 || (params_.lines > 0 && frameRows_ != params_.lines))
            return fail(QStringLiteral("The scan ended before its last line."));
        rows_ = frameRows_;
    } else if (frameRows_ != rows_) {
        return fail(QStringLiteral("The scan ended before its last line."));
    }
    const unsigned bit = passBit(params_.format);
    if (bit)
        passesDone_ |= bit;
    else
        singlePassDone_ = true;
    inFrame_ = false;
    line_ = {};
    return true;
}

bool TScanFrame::Complete() const {
    return !failed_ && (singlePassDone_ || passesDone_ == 7);
}

double TScanFrame::Fraction() const {
    if (Complete()) return 1.0;
    if (failed_) return 0.0;
    const int expected = !firstFrame_ ? rows_ : params_.lines;
    const double current = inFrame_ && expected > 0 ? double(frameRows_) / expected : 0.0;
    const bool single =
        params_.format == ScanParameters::Frame::Gray || params_.format == ScanParameters::Frame::RGB;
    if (single) return current;
    const int done = ((passesDone_ & 1) != 0) + ((passesDone_ & 2) != 0) + ((passesDone_ & 4) != 0);
    return (done + current) / 3.0;
}

QImage TScanFrame::TakeImage() {
    if (!Complete()) return {};
    QImage image(width_, rows_, QImage::Format_BGR888);
    if (image.isNull()) {
        fail(QStringLiteral("Not enough memory for the scanned picture."));
        return {};
    }
    const std::size_t rowBytes = 3 * std::size_t(width_);
    for (int y = 0; y < rows_; ++y)
        std::memcpy(image.scanLine(y), bgr_.data() + std::size_t(y) * rowBytes, rowBytes);
    // The frames are spent; the object may assemble another picture.
    bgr_ = {};
    passesDone_ = 0;
    singlePassDone_ = false;
    return image;
}
