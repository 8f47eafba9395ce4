// skin_layout.h: where things sit on the face pictures of the simulator window: the
// window outline, the LCD rectangle and the 45 pictured keys with their labels.
#pragma once

#include <array>
#include <vector>

#include <QPainterPath>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QSize>

#include "lib/device/device_layout.h"
#include "lib/device/key_areas.h"

namespace orv::skingen {

// The face pictures are one pixel larger than the window, which shows the top-left
// 435 x 585 of them.
inline constexpr QSize kFaceSize{frontend::FACE_WIDTH, frontend::FACE_HEIGHT};
inline constexpr QSize kStartSize{frontend::LCD_WIDTH, frontend::LCD_HEIGHT};

// The machine's screen is drawn here at run time.
inline constexpr QRect kLcdRect{frontend::LCD_LEFT, frontend::LCD_TOP, frontend::LCD_WIDTH,
                                frontend::LCD_HEIGHT};

// The lid ends, the hinge turns and the keyboard base begins at these rows.
inline constexpr int kLidBottom = 286;
inline constexpr int kHingeTop = 287;
inline constexpr int kHingeBottom = 306;
inline constexpr int kBaseTop = 307;

// The window's visible outline (even-odd fill).
inline QPainterPath outline_path() {
    QPolygon polygon;
    for (const frontend::LayoutPoint& point : frontend::WINDOW_OUTLINE)
        polygon << QPoint(point.x, point.y);
    QPainterPath path;
    path.addPolygon(polygon);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

// How a key cap is coloured.
enum class KeyStyle {
    Letter,   // light cap, dark label
    Control,  // graphite cap, white label
    Enter,    // amber cap, dark label
    Function, // slate-blue cap on the lid, white label
    Power,    // red cap, its label printed beside it on the lid
};

struct Key {
    QRect area;        // the key's place in window pixels
    const char* label; // UTF-8
    const char* digit; // second, smaller label; nullptr when none
    KeyStyle style;
};

// A key may only be painted inside its area grown by 3 pixels on the top and left: the
// up cap sits 2 pixels up and left of the area with its shadow falling back into it, the
// pressed cap sits on the area itself.
inline constexpr int kKeyTravel = 3;
inline QRect paint_bounds(const QRect& area) {
    return area.adjusted(-kKeyTravel, -kKeyTravel, 0, 0);
}

inline QRect area_rect(const frontend::KeyArea& area) {
    return QRect(area.left, area.top, area.width, area.height);
}

inline std::vector<Key> keys() {
    std::vector<Key> result;
    for (int i = 0; i < frontend::FUNCTION_KEYS; ++i) {
        static constexpr const char* kNames[] = {"F1", "F2", "F3", "F4"};
        result.push_back(
            {area_rect(frontend::function_key_area(i)), kNames[i], nullptr, KeyStyle::Function});
    }
    result.push_back({area_rect(frontend::on_off_area()), "ON/OFF", nullptr, KeyStyle::Power});

    struct Cell {
        const char* label;
        const char* digit;
        KeyStyle style;
    };
    constexpr auto L = KeyStyle::Letter;
    constexpr auto C = KeyStyle::Control;
    static const Cell kRows[4][10] = {
        {{"Q", nullptr, L},
         {"W", nullptr, L},
         {"E", nullptr, L},
         {"R", nullptr, L},
         {"T", "7", L},
         {"Y", "8", L},
         {"U", "9", L},
         {"I", nullptr, L},
         {"O", nullptr, L},
         {"P", nullptr, L}},
        {{"A", nullptr, L},
         {"S", nullptr, L},
         {"D", nullptr, L},
         {"F", nullptr, L},
         {"G", "4", L},
         {"H", "5", L},
         {"J", "6", L},
         {"K", nullptr, L},
         {"L", nullptr, L},
         {"Enter", nullptr, KeyStyle::Enter}},
        {{"Z", nullptr, L},
         {"X", nullptr, L},
         {"C", nullptr, L},
         {"V", nullptr, L},
         {"B", "1", L},
         {"N", "2", L},
         {"M", "3", L},
         {"PgUp", nullptr, C},
         {"\u2191", nullptr, C},
         {"PgDn", nullptr, C}},
        {{"F5", nullptr, C},
         {"Shift", nullptr, C},
         {"F6", nullptr, C},
         {"Esc", nullptr, C},
         {"0", nullptr, L},
         {"Del", nullptr, C},
         {"Space", nullptr, C},
         {"\u2190", nullptr, C},
         {"\u2193", nullptr, C},
         {"\u2192", nullptr, C}},
    };
    for (int r = 0; r < frontend::MAIN_ROWS; ++r) {
        for (int c = 0; c < frontend::MAIN_COLUMNS; ++c) {
            const Cell& cell = kRows[r][c];
            result.push_back(
                {area_rect(frontend::main_key_area(r, c)), cell.label, cell.digit, cell.style});
        }
    }
    return result;
}

} // namespace orv::skingen
