// Little-endian fields written to a byte vector and read back: the files the tools
// save (states, session recordings) are built from these, and a CRC-32 over them.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::util {

class ByteWriter {
public:
    std::vector<uint8_t> bytes;

    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) { le(v, 2); }
    void u32(uint32_t v) { le(v, 4); }
    void u64(uint64_t v) { le(v, 8); }
    void append(const void* data, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    // Unsigned LEB128: seven bits a byte, low first, bit 7 set on every byte but the last.
    void varint(uint64_t v) {
        while (v >= 0x80) {
            u8(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        u8(static_cast<uint8_t>(v));
    }
    // Overwrites the u32 written at `at` (a length or checksum known only at the end).
    void put32(std::size_t at, uint32_t v) {
        for (unsigned i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

private:
    void le(uint64_t v, unsigned size) {
        for (unsigned i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// Reads fields in order. The first read past the end sets failed(); it and every later
// read give zeros (or an empty span), so a caller tests once per group of fields.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t u8() { return static_cast<uint8_t>(le(1)); }
    uint16_t u16() { return static_cast<uint16_t>(le(2)); }
    uint32_t u32() { return static_cast<uint32_t>(le(4)); }
    uint64_t u64() { return le(8); }
    uint64_t varint() {
        uint64_t value = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            const uint8_t byte = u8();
            if (failed_) return 0;
            value |= uint64_t(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return value;
        }
        failed_ = true;
        return 0;
    }
    std::span<const uint8_t> take(std::size_t size) {
        if (failed_ || size > left()) {
            failed_ = true;
            at_ = bytes_.size();
            return {};
        }
        const auto piece = bytes_.subspan(at_, size);
        at_ += size;
        return piece;
    }
    std::string text(std::size_t size) {
        const auto piece = take(size);
        return std::string(piece.begin(), piece.end());
    }

    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    std::size_t left() const { return bytes_.size() - at_; }
    std::size_t at() const { return at_; }

private:
    uint64_t le(unsigned size) {
        const auto piece = take(size);
        uint64_t v = 0;
        for (std::size_t i = 0; i < piece.size(); ++i) v |= uint64_t(piece[i]) << (8 * i);
        return v;
    }
    std::span<const uint8_t> bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// The little-endian u32 at `at` of bytes, which holds at least at + 4 of them.
inline uint32_t le32_at(std::span<const uint8_t> bytes, std::size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// zlib's CRC-32 continued over bytes (start from crc32_update(0, ...)). zlib takes
// lengths as uInt, so a large block goes in parts. Whoever includes this links zlib.
inline uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes) {
    uLong value = crc;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t part = std::min<std::size_t>(bytes.size() - at, std::size_t{1} << 30);
        value = crc32(value, bytes.data() + at, static_cast<uInt>(part));
        at += part;
    }
    return static_cast<uint32_t>(value);
}

} // namespace orv::util
