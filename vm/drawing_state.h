// Drawing settings shared by every drawing function, kept outside machine memory,
// and the fixed storage that block drawing copies its image into.
#pragma once

#include <array>
#include <cstdint>

namespace orv {

enum class DrawTarget : uint8_t { Screen, Graphics };

// Entry i is the byte i with its eight bits in reverse order.
constexpr std::array<uint8_t, 256> make_bit_reversal() {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (i & (1u << bit)) table[i] = static_cast<uint8_t>(table[i] | (0x80u >> bit));
    return table;
}

// Largest block image: 255 rows of (255 + 7) / 8 = 32 bytes.
inline constexpr unsigned BLOCK_IMAGE_MAX = 255 * 32;

struct DrawingState {
    DrawTarget target = DrawTarget::Screen;
    uint8_t mode = 0;    // 4 bits: a shape mode (0-3) or a block mode (0-15)
    bool mirror = false; // set only by PutBlock and DrawText; survives program loads
    // Rebuilt by machine initialisation; filled from the start as well, so a machine
    // that mirrors before its first initialisation does not mirror into zeros.
    std::array<uint8_t, 256> bit_reversal = make_bit_reversal();
    // The temporary copy of a block being drawn, so a block may overlap its target.
    std::array<uint8_t, BLOCK_IMAGE_MAX> block_image{};
};

} // namespace orv
