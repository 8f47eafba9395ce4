// The pixel operations that every drawing function, the circles and ellipses and
// the text code draw through. They use the current drawing settings (target, mode,
// mirror) of DrawingState.
#pragma once

#include <cstdint>

namespace orv {

struct Machine;

// Machine address of the current target region (screen memory or graphics buffer).
uint16_t target_region(const Machine& m);

// One shape pixel with the current target and shape mode: written only when
// 1 <= x <= 159 and y <= 79.
void plot_shape_pixel(Machine& m, uint8_t x, uint8_t y);

// A shape pixel for signed coordinates: skipped when x < 0, y < 0, x >= 160 or
// y >= 80; otherwise the shape pixel rule.
void plot_guarded_shape_pixel(Machine& m, int32_t x, int32_t y);

// Draws the bit image at address with the current target, block mode and mirror
// setting (the block drawing of PutBlock without its temporary copy).
void blit(Machine& m, uint8_t x, uint8_t y, uint8_t width, uint8_t height, uint16_t address);

} // namespace orv
