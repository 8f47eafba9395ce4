// Drawing settings shared by every drawing function, kept outside machine memory.
#pragma once

#include <array>
#include <cstdint>

namespace orv {

enum class DrawTarget : uint8_t { Screen, Graphics };

struct DrawingState {
    DrawTarget target = DrawTarget::Screen;
    uint8_t mode = 0;    // 4 bits: a shape mode (0-3) or a block mode (0-15)
    bool mirror = false; // set only by PutBlock and DrawText; survives program loads
    std::array<uint8_t, 256> bit_reversal{}; // entry i = byte i with its bits reversed
};

} // namespace orv
