// Bounds-checked reading of a file held in memory. Every read checks that the
// bytes exist, so a reader built on it cannot run past the end of a file,
// whatever offsets and lengths the file claims.
#pragma once

#include "Exception.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace picture::detail {

[[noreturn]] inline void fail(const std::string& why) {
    throw Exception(why);
}

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t size() const { return size_; }
    std::size_t pos() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }
    bool has(std::size_t n) const { return n <= size_ - pos_; }

    void seek(std::uint64_t offset) {
        if (offset > size_) fail("offset past the end of the file");
        pos_ = static_cast<std::size_t>(offset);
    }
    void skip(std::uint64_t n) {
        if (n > size_ - pos_) fail("the file ends early");
        pos_ += static_cast<std::size_t>(n);
    }
    // A view of the next n bytes; the position moves past them.
    const std::uint8_t* take(std::uint64_t n) {
        if (n > size_ - pos_) fail("the file ends early");
        const std::uint8_t* p = data_ + pos_;
        pos_ += static_cast<std::size_t>(n);
        return p;
    }
    // A view of n bytes at an absolute offset; the position does not move.
    const std::uint8_t* at(std::uint64_t offset, std::uint64_t n) const {
        if (offset > size_ || n > size_ - offset) fail("data lies past the end of the file");
        return data_ + offset;
    }

    std::uint8_t u8() { return *take(1); }
    std::uint16_t u16le() {
        const std::uint8_t* p = take(2);
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
    std::uint16_t u16be() {
        const std::uint8_t* p = take(2);
        return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }
    std::uint32_t u32le() {
        const std::uint8_t* p = take(4);
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    std::uint32_t u32be() {
        const std::uint8_t* p = take(4);
        return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
               (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
    }
    std::uint64_t u64be() {
        std::uint64_t hi = u32be();
        return (hi << 32) | u32be();
    }
    std::int32_t s32le() { return static_cast<std::int32_t>(u32le()); }
    std::int16_t s16le() { return static_cast<std::int16_t>(u16le()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace picture::detail
