// Layout of the pack file (.pac), little-endian, no padding:
//   header, 18 bytes:  "PAC " | 12 zero bytes | entry count (u16)
//   each entry:        length L (u32) | device path, zero-filled to 60 bytes | L data bytes
// Nothing follows the last entry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::pack {

inline constexpr char PACK_MAGIC[4] = {'P', 'A', 'C', ' '};
inline constexpr size_t PACK_HEADER_SIZE = 18;
inline constexpr size_t PACK_COUNT_OFFSET = 16;
inline constexpr size_t PACK_ENTRY_HEADER_SIZE = 64; // length + device path field

inline void store_u16(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

inline void store_u32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t load_u16(const uint8_t* in) {
    return in[0] | (static_cast<uint32_t>(in[1]) << 8);
}

inline uint32_t load_u32(const uint8_t* in) {
    return in[0] | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
           (static_cast<uint32_t>(in[3]) << 24);
}

} // namespace orv::pack
