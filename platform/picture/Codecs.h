// The format codecs behind Picture.h. Decoders take the whole file and return a
// Format_BGR888 picture; encoders take a picture already brought to its pixel
// format (Format_Indexed8 with its palette, or Format_BGR888 for ifTrueColor).
#pragma once

#include "ByteReader.h"
#include "Picture.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <vector>

namespace picture::detail {

// A Format_BGR888 picture of w x h, after checking the size against kMaxSide.
QImage newPicture(std::int64_t width, std::int64_t height);
void checkSize(std::int64_t width, std::int64_t height);

// Byte-wise little- and big-endian writers for the encoders.
class ByteWriter {
public:
    QByteArray& bytes() { return out_; }
    void u8(unsigned v) { out_.append(static_cast<char>(v & 0xFF)); }
    void u16le(unsigned v) {
        u8(v);
        u8(v >> 8);
    }
    void u32le(std::uint32_t v) {
        u16le(v & 0xFFFF);
        u16le(v >> 16);
    }
    void append(const void* p, std::size_t n) {
        out_.append(static_cast<const char*>(p), static_cast<qsizetype>(n));
    }
    void zeros(std::size_t n) { out_.append(static_cast<qsizetype>(n), '\0'); }
    qsizetype size() const { return out_.size(); }
    void patch32le(qsizetype at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }

private:
    QByteArray out_;
};

// The palette of a reduced picture, padded with black to `entries`.
std::vector<QRgb> paletteOf(const QImage& reduced, int entries);

QImage decodeBmp(const QByteArray& data);
QImage decodePcx(const QByteArray& data);
QImage decodeDcx(const QByteArray& data);
QImage decodeTga(const QByteArray& data);
QImage decodeJpeg(const QByteArray& data);
QImage decodePng(const QByteArray& data);
QImage decodeTiff(const QByteArray& data);
QImage decodePsd(const QByteArray& data);
QImage decodePsp(const QByteArray& data);
QImage decodeSgi(const QByteArray& data);
QImage decodePnm(const QByteArray& data);
QImage decodeGif(const QByteArray& data);

QByteArray encodeBmp(const QImage& reduced, const WriteOptions& options);
QByteArray encodePcx(const QImage& reduced, const WriteOptions& options);
QByteArray encodeDcx(const QImage& reduced, const WriteOptions& options);
QByteArray encodeTga(const QImage& reduced, const WriteOptions& options);
QByteArray encodeJpeg(const QImage& reduced, const WriteOptions& options);
QByteArray encodePng(const QImage& reduced, const WriteOptions& options);
QByteArray encodeTiff(const QImage& reduced, const WriteOptions& options);

} // namespace picture::detail
