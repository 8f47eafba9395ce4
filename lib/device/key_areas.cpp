// Key areas of the device picture.
#include "lib/device/key_areas.h"

#include <array>

#include "vm/key_map.h"

namespace orv::frontend {

namespace {

// The main keyboard, row by row, as virtual-key codes.
constexpr std::array<std::array<uint8_t, MAIN_COLUMNS>, MAIN_ROWS> MAIN_KEYS = {{
    {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P'},
    {'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', vk::ENTER},
    {'Z', 'X', 'C', 'V', 'B', 'N', 'M', vk::PAGE_UP, vk::UP, vk::PAGE_DOWN},
    {vk::F1 + 4, vk::SHIFT, vk::F1 + 5, vk::ESCAPE, vk::DIGIT_0, vk::DELETE, vk::SPACE, vk::LEFT,
     vk::DOWN, vk::RIGHT},
}};

} // namespace

// Computes the window-pixel areas of the pictured keys from fixed origins and pitches, and maps a
// press to the first area containing it, in a fixed search order.
PictureRect key_picture_rect(const KeyArea& area) {
    return {area.left - 3, area.top - 3, area.width + 3, area.height + 3};
}

KeyArea on_off_area() { return {55, 260, 25, 18, 0}; }

// Keys are 42 pixels apart across and 35 down; row 1, column 2 gives left 100, top 476 and key
// 'D'. row must be below MAIN_ROWS and column below MAIN_COLUMNS to index MAIN_KEYS.
KeyArea main_key_area(int row, int column) {
    return {16 + 42 * column, 441 + 35 * row, 32, 26, MAIN_KEYS[row][column]};
}

// Index 2 gives left 265 and key F1 + 2.
KeyArea function_key_area(int index) {
    return {181 + 42 * index, 261, 29, 17, static_cast<uint8_t>(vk::F1 + index)};
}

std::optional<KeyArea> hit_key_area(int x, int y) {
    // contains() excludes edges, so a press exactly on a key's border hits no key.
    if (const KeyArea area = on_off_area(); area.contains(x, y)) return area;
    for (int column = 0; column < MAIN_COLUMNS; ++column)
        for (int row = 0; row < MAIN_ROWS; ++row)
            if (const KeyArea area = main_key_area(row, column); area.contains(x, y)) return area;
    for (int index = 0; index < FUNCTION_KEYS; ++index)
        if (const KeyArea area = function_key_area(index); area.contains(x, y)) return area;
    return std::nullopt;
}

} // namespace orv::frontend
