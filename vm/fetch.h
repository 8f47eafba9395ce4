// Fetching operands from the code stream. Every fetch reads the image at pc modulo
// IMAGE_SIZE, so code that runs or jumps past the loaded bytes never reads outside
// the image: it wraps to its start.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/machine.h"

namespace orv {

inline uint8_t fetch_u8(Machine& m) { return m.image[m.pc++ & IMAGE_MASK]; }

// Reads n (2 to 4) little-endian bytes at pc and advances pc past them.
template <unsigned N> inline uint32_t fetch_le(Machine& m) {
    const uint32_t at = m.pc & IMAGE_MASK;
    m.pc += N;
    if (at <= IMAGE_SIZE - 4) {
        uint32_t v;
        std::memcpy(&v, &m.image[at], 4);
        if constexpr (N < 4) v &= (1u << (8 * N)) - 1;
        return v;
    }
    uint32_t v = 0;
    for (unsigned i = 0; i < N; ++i) v |= uint32_t(m.image[(at + i) & IMAGE_MASK]) << (8 * i);
    return v;
}

inline uint32_t fetch_u16(Machine& m) { return fetch_le<2>(m); }
inline uint32_t fetch_s16(Machine& m) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(fetch_le<2>(m))));
}
inline uint32_t fetch_u24(Machine& m) { return fetch_le<3>(m); }
inline uint32_t fetch_u32(Machine& m) { return fetch_le<4>(m); }

} // namespace orv
