// Drawing settings shared by every drawing function, kept outside machine memory,
// and the fixed storage that block drawing copies its image into.
#pragma once

#include <array>
#include <cstdint>

namespace orv {

enum class DrawTarget : uint8_t { Screen, Graphics };

// Largest block image: 255 rows of (255 + 7) / 8 = 32 bytes.
inline constexpr unsigned BLOCK_IMAGE_MAX = 255 * 32;

struct DrawingState {
    DrawTarget target = DrawTarget::Screen;
    uint8_t mode = 0;    // 4 bits: a shape mode (0-3) or a block mode (0-15)
    bool mirror = false; // set only by PutBlock and DrawText; survives program loads
    std::array<uint8_t, 256> bit_reversal{}; // entry i = byte i with its bits reversed
    // The temporary copy of a block being drawn, so a block may overlap its target.
    std::array<uint8_t, BLOCK_IMAGE_MAX> block_image{};
};

} // namespace orv
