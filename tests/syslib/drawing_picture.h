// Helpers for the drawing tests: calling a system function with arguments, and
// pixel regions as rows of '#' (lit) and '.' (clear).
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "syslib/system_functions.h"
#include "lib/testing/test_machine.h"

namespace orv::test {

using Picture = std::vector<std::string>;

// Pushes the arguments in the given order, then runs the handler.
inline void call(Machine& m, SystemFunction function, std::initializer_list<uint32_t> args) {
    for (uint32_t v : args) push(m, v);
    function(m);
}

inline bool lit(const Machine& m, uint16_t region, unsigned x, unsigned y) {
    return m.memory[uint16_t(region + y * 20 + x / 8)] & (0x80u >> (x % 8));
}

inline void set_pixel(Machine& m, uint16_t region, unsigned x, unsigned y) {
    m.memory[uint16_t(region + y * 20 + x / 8)] |= uint8_t(0x80u >> (x % 8));
}

// The width x height pixels from (x0, y0) of the region.
inline Picture picture(const Machine& m, unsigned x0, unsigned y0, unsigned width, unsigned height,
                       uint16_t region = SCREEN_MEMORY) {
    Picture rows;
    for (unsigned y = y0; y < y0 + height; ++y) {
        std::string row;
        for (unsigned x = x0; x < x0 + width; ++x) row += lit(m, region, x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Sets the pixels drawn as '#' in rows, from (x0, y0) of the region.
inline void paint(Machine& m, unsigned x0, unsigned y0, const Picture& rows,
                  uint16_t region = SCREEN_MEMORY) {
    for (unsigned r = 0; r < rows.size(); ++r)
        for (unsigned c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] == '#') set_pixel(m, region, x0 + c, y0 + r);
}

inline unsigned lit_count(const Machine& m, uint16_t region) {
    unsigned n = 0;
    for (unsigned i = 0; i < PIXEL_REGION_SIZE; ++i)
        n += unsigned(std::popcount(m.memory[uint16_t(region + i)]));
    return n;
}

} // namespace orv::test
