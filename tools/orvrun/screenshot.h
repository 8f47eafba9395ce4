// The screen memory as a PNG picture: 160 x 80 pixels (times a scale), lit
// pixels black on the LCD's green background.
#pragma once

#include <string>

#include "vm/machine.h"

namespace orv::run {

inline constexpr unsigned SCREENSHOT_SCALE_MAX = 16;

// Writes screen memory to path as an 8-bit RGB PNG, each machine pixel a
// scale x scale square (1 <= scale <= SCREENSHOT_SCALE_MAX). False when the file
// cannot be written.
bool write_screenshot(const Machine& m, const std::string& path, unsigned scale);

} // namespace orv::run
