// What the window shows: the device picture, the LCD drawn from screen memory, the
// start picture over the LCD while no program is shown, keys drawn pressed, and the
// paused mark on the case while a debugger holds the program. The
// window's content is kept in one surface image that the widget copies to the screen,
// so every drawing rule can be checked on the surface itself.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>

#include "apps/pelliard/lcd_image.h"
#include "lib/device/key_areas.h"

namespace orv::frontend {

// Whether a repaint covers the LCD area with the start picture.
enum class PictureState { NoProgram, ProgramShown, ProgramEnded };

// The window's outline: 28 points, filled with the odd-even rule.
QPolygon window_outline();

// Window rectangle of the LCD area.
inline QRect lcd_rect() { return {LCD_LEFT, LCD_TOP, LCD_WIDTH, LCD_HEIGHT}; }
// Window rectangle of the 160 x 80 screen shown at twice its size.
inline QRect screen_rect() {
    return {LCD_LEFT + LCD_MARGIN_LEFT, LCD_TOP, 2 * SCREEN_WIDTH, 2 * SCREEN_HEIGHT};
}
// Window rectangle of the paused mark: on the case below the LCD's bezel, left of the
// name plate, clear of the LCD and of every key.
inline QRect paused_mark_rect() { return {14, 220, 138, 32}; }

class Presentation {
public:
    // Loads the three pictures from the program's resources.
    Presentation();

    // Rebuilds the LCD image from screen memory and draws it into the LCD area.
    // Returns false when the result is the LCD area as it already stands (the same
    // screen memory and settings as the last draw), which is then left alone.
    bool PresentScreen(const uint8_t* screen);
    // Paints the whole window: device picture, LCD, and the start picture when no
    // program is shown.
    void RepaintWindow(const uint8_t* screen);
    // Draws one key pressed (from the pressed picture) or released; returns the window
    // rectangle that changed (empty when nothing was drawn).
    QRect ShowKeyPicture(const PictureRect& rect, bool pressed);

    void ToggleInterlaced();
    void ToggleBlackAndWhite();
    // The same options set to a value (from the kept settings at start).
    void SetInterlaced(bool on) {
        if (on != interlaced()) ToggleInterlaced();
    }
    void SetBlackAndWhite(bool on) {
        if (on != black_and_white()) ToggleBlackAndWhite();
    }
    bool interlaced() const { return interlaced_; }
    bool black_and_white() const {
        return colours_.background == BLACK_AND_WHITE_COLOURS.background;
    }

    // The paused mark: "PAUSED" over where (a source line, "game.c:14"), drawn on the
    // case; an empty where still shows the mark. Returns the window rectangle that
    // changed (empty when the mark was already so).
    QRect ShowPausedMark(const QString& where);
    QRect HidePausedMark();
    bool paused_mark_shown() const { return paused_mark_shown_; }

    void SetPictureState(PictureState state) { picture_state_ = state; }
    PictureState picture_state() const { return picture_state_; }

    // A program was opened or reset: every index of the LCD image becomes 1.
    void ResetLcd() {
        lcd_.fill(1);
        lcd_stale_ = true;
    }

    const QImage& surface() const { return surface_; }
    // The screen as shown: window columns 54-373, rows 43-202 (320 x 160).
    QImage ScreenPicture() const { return surface_.copy(screen_rect()); }

private:
    void DrawLcd();
    void DrawPausedMark();

    QImage device_;
    QImage pressed_;
    QImage start_;
    QImage surface_;
    LcdImage lcd_;
    // Screen memory at the last draw; the LCD area shows it unless lcd_stale_.
    std::array<uint8_t, SCREEN_ROW_BYTES * SCREEN_HEIGHT> drawn_screen_{};
    bool lcd_stale_ = true;
    bool interlaced_ = false;
    ColourTable colours_ = NORMAL_COLOURS;
    PictureState picture_state_ = PictureState::NoProgram;
    bool paused_mark_shown_ = false;
    QString paused_where_;
};

} // namespace orv::frontend
