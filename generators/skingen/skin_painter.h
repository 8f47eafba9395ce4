// skin_painter.h: paints the simulator's face pictures (every key up, every key
// pressed) and the title picture shown on the LCD while no program runs.
#pragma once

#include <QImage>

namespace orv::skingen {

enum class KeyState { Up, Pressed };

// The 436 x 586 face of the handheld with every key in the given state. The two states
// differ only inside the keys' paint bounds (skin_layout.h).
QImage paint_face(KeyState state);

// The 377 x 160 title picture on the LCD ground.
QImage paint_start();

} // namespace orv::skingen
