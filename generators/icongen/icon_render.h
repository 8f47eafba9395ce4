// Turning an icon's shapes into a square PNG-ready picture of a given size, and into
// the text of a scalable SVG file.
#pragma once

#include <QImage>
#include <string>

#include "generators/icongen/icon_design.h"

namespace orv::icongen {

// The icon painted antialiased on a transparent size x size picture.
QImage paint_icon(const Icon& icon, int size);

// The icon as a standalone SVG document on a DESIGN_SIZE x DESIGN_SIZE view box.
std::string svg_text(const Icon& icon);

} // namespace orv::icongen
