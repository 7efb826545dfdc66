#pragma once
// The primary header of a FITS file, plain or gzip-compressed, read and
// checked by the program before CFITSIO sees any of it, and the bytes of the
// primary array streamed after it. CFITSIO is handed the checked header only:
// it crashes on some headers (a hundred axes and more) and inflates a whole
// compressed file in memory.
#include <cstdint>
#include <string>

struct gzFile_s;

class FitsPrimary {
public:
    // Most axes a header may declare; the standard allows 999, CFITSIO
    // corrupts its memory from 104 on.
    static constexpr int kMaxAxes = 99;
    // Most cards a header may hold (80 MB of header).
    static constexpr long long kMaxCards = 1000000;

    explicit FitsPrimary(const std::string& fileName);
    ~FitsPrimary();
    FitsPrimary(const FitsPrimary&) = delete;
    FitsPrimary& operator=(const FitsPrimary&) = delete;

    // Reads the header up to its END card and checks the structure keys,
    // the scaling keys and the size the file must have. Returns an empty text
    // when the header is sound, else the reason it is refused.
    std::string Read();

    // The header blocks as read, END card and fill included.
    const std::string& Header() const { return header_; }
    bool Compressed() const { return compressed_; }
    int Bitpix() const { return bitpix_; }
    int Naxis() const { return naxis_; }
    long long Width() const { return width_; }
    long long Height() const { return height_; }
    double Bscale() const { return bscale_; }
    double Bzero() const { return bzero_; }
    // Byte offset of the primary array in the uncompressed file.
    std::uint64_t DataStart() const { return header_.size(); }

    // The next n bytes of the primary array, in order (after Read). False
    // with a reason when the file ends before them or cannot be read.
    bool ReadData(void* dst, std::size_t n, std::string* reason);

private:
    std::string fileName_;
    gzFile_s* gz_ = nullptr;
    std::string header_;
    bool compressed_ = false;
    int bitpix_ = 0, naxis_ = 0;
    long long width_ = 0, height_ = 0;
    double bscale_ = 1.0, bzero_ = 0.0;
};
