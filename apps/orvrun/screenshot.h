// The screen memory as a PNG picture: 160 x 80 pixels (times a scale), lit
// pixels black on the LCD's green background.
#pragma once

#include <cstdio>
#include <string>

#include "vm/machine.h"

namespace orv::run {

inline constexpr unsigned SCREENSHOT_SCALE_MAX = 16;

// Writes screen memory to an open file as an 8-bit RGB PNG, each machine pixel a
// scale x scale square (1 <= scale <= SCREENSHOT_SCALE_MAX). False when it cannot be
// written; errno then holds the reason when the C library gave one.
bool write_screenshot(const Machine& m, std::FILE* file, unsigned scale);

// The same into a file (or standard output for "-"); "" on success, else the reason.
std::string write_screenshot(const Machine& m, const std::string& path, unsigned scale);

} // namespace orv::run
