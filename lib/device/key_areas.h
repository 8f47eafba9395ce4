// The pictured keys that a left click presses: their areas in window pixels, the
// host key each one holds, and the area a press hits.
#pragma once

#include <cstdint>
#include <optional>

namespace orv::frontend {

struct KeyArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    uint8_t key = 0; // virtual-key code it holds; 0 for ON/OFF, which plays no key

    // Bounds are exclusive on all four sides.
    bool contains(int x, int y) const {
        return left < x && x < left + width && top < y && y < top + height;
    }
};

// The rectangle a key picture covers: the area grown by 3 pixels up and left.
struct PictureRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
PictureRect key_picture_rect(const KeyArea& area);

inline constexpr int MAIN_ROWS = 4;
inline constexpr int MAIN_COLUMNS = 10;
inline constexpr int FUNCTION_KEYS = 4;

KeyArea on_off_area();
KeyArea main_key_area(int row, int column);
KeyArea function_key_area(int index);

// The area a left press at (x, y) hits, tested in the device's order: ON/OFF, the main
// keyboard column by column, then the function row. None: the press moves the window.
std::optional<KeyArea> hit_key_area(int x, int y);

} // namespace orv::frontend
