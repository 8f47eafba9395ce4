// State of the text screen, kept outside machine memory.
#pragma once

#include <cstdint>

namespace orv {

// The glyph tables (syslib/fonts.h); the machine holds a pointer to the process's one set.
struct FontTables;

struct TextState {
    bool small_font = false; // false: large font, 20 x 5 cells; true: small, 26 x 6
    uint8_t columns = 20;
    uint8_t rows = 5;
    uint8_t cursor_column = 0;
    uint8_t cursor_row = 0;       // equals rows while a scroll waits for the next character
    uint16_t cursor_position = 0; // cell index, normally row * columns + column
    uint8_t refresh_mask = 0;     // bit (7 - r) set: row r is skipped by the next refresh
};

} // namespace orv
