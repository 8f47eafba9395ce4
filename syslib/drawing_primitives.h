// The pixel operations that every drawing function, the circles and ellipses and
// the text code draw through. They use the current drawing settings (target, mode,
// mirror) of DrawingState.
#pragma once

#include <cstdint>

namespace orv {

struct Machine;

// Machine address of the current target region (screen memory or graphics buffer).
uint16_t target_region(const Machine& m);

// One shape pixel with the current target and shape mode (mode AND 3: 0 clear,
// 1 set, 2 invert, 3 leave): written only when 1 <= x <= 159 and y <= 79, so
// column 0 is never touched.
void plot_shape_pixel(Machine& m, uint8_t x, uint8_t y);

// A shape pixel for signed coordinates: skipped when x < 0, y < 0, x >= 160 or
// y >= 80; otherwise the shape pixel rule (which skips x = 0 as well).
void plot_guarded_shape_pixel(Machine& m, int32_t x, int32_t y);

// Draws the bit image at address (height rows of (width + 7) / 8 bytes, bit 7
// leftmost) with the current target, block mode and mirror setting. The image is
// copied out of machine memory first; rows of a width that is a multiple of 8 are
// flipped when mirror is on. Positions wrap modulo 256, so x = 250 is six columns
// left of the screen and clips the block there; pixels outside 160 x 80 are skipped.
void blit(Machine& m, uint8_t x, uint8_t y, uint8_t width, uint8_t height, uint16_t address);

// Shape pixels min(xa, xb) .. max(xa, xb) on row y, in increasing x, each once.
void horizontal_span(Machine& m, uint8_t y, uint8_t xa, uint8_t xb);

// Shape pixels min(ya, yb) .. max(ya, yb) in column x, in increasing y, each once.
void vertical_span(Machine& m, uint8_t x, uint8_t ya, uint8_t yb);

} // namespace orv
