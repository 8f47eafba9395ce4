// Where things are on the device picture, in window pixels: the window's size and
// outline, and the LCD area the machine's screen is drawn in. The window, the skin
// generator and their tests all take these from here.
#pragma once

#include <array>

namespace orv::frontend {

inline constexpr int WINDOW_WIDTH = 435;
inline constexpr int WINDOW_HEIGHT = 585;
// The face pictures are one pixel larger; the window shows their top-left part.
inline constexpr int FACE_WIDTH = 436;
inline constexpr int FACE_HEIGHT = 586;

struct LayoutPoint {
    int x;
    int y;
};

// The window's visible shape: 28 points filled with the odd-even rule.
inline constexpr std::array<LayoutPoint, 28> WINDOW_OUTLINE = {{
    {1, 19},    {5, 14},    {83, 11},   {221, 9},   {342, 10},  {428, 14},  {433, 18},
    {434, 186}, {433, 189}, {433, 285}, {393, 283}, {402, 288}, {435, 289}, {435, 305},
    {430, 308}, {435, 308}, {435, 577}, {431, 580}, {339, 584}, {218, 585}, {78, 584},
    {5, 582},   {2, 578},   {0, 309},   {4, 310},   {5, 308},   {0, 305},   {1, 19},
}};

// The LCD area: the screen at twice its size with margins, and the start picture.
inline constexpr int LCD_LEFT = 22;
inline constexpr int LCD_TOP = 43;
inline constexpr int LCD_WIDTH = 377;
inline constexpr int LCD_HEIGHT = 160;

} // namespace orv::frontend
