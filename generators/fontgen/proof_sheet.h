// The proof sheet: every glyph of a font data file drawn into one PNG picture.
#pragma once

#include <string>

#include "syslib/fonts.h"

namespace orv::fontgen {

// Draws the four tables one under the other (half-width tables 16 glyphs a row,
// full-width tables one GB2312 row of 94 glyphs a row), each glyph on a pale cell
// so blank glyphs show, every pixel scale x scale. False with `error` on failure.
bool write_proof_sheet(const FontTables& tables, const std::string& path, int scale,
                       std::string& error);

} // namespace orv::fontgen
