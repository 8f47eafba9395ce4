// Keys: Qt keys to virtual-key codes, the key-state table, the pictured key areas.
#include <gtest/gtest.h>

#include "apps/pelliard/host_keys.h"
#include "lib/device/key_areas.h"
#include "vm/key_map.h"

namespace orv::frontend {
namespace {

// Each row pairs a Qt key with the code virtual_key_for must give back. Shifted symbols land on
// the digit key that carries them (Exclam on 0x31, ParenRight on 0x30, Ampersand on 0x37). Keys
// the tables do not use, Semicolon and Key_unknown, give 0.
TEST(VirtualKeys, EveryKeyTheTablesUse) {
    const struct {
        int qt_key;
        uint8_t virtual_key;
    } cases[] = {
        {Qt::Key_A, 0x41},          {Qt::Key_Z, 0x5A},         {Qt::Key_0, 0x30},
        {Qt::Key_9, 0x39},          {Qt::Key_F1, 0x70},        {Qt::Key_F6, 0x75},
        {Qt::Key_F8, 0x77},         {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},
        {Qt::Key_Right, 0x27},      {Qt::Key_Down, 0x28},      {Qt::Key_PageUp, 0x21},
        {Qt::Key_PageDown, 0x22},   {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},
        {Qt::Key_Escape, 0x1B},     {Qt::Key_Space, 0x20},     {Qt::Key_Delete, 0x2E},
        {Qt::Key_Shift, 0x10},      {Qt::Key_Period, 0xBE},    {Qt::Key_Exclam, 0x31},
        {Qt::Key_ParenRight, 0x30}, {Qt::Key_Ampersand, 0x37}, {Qt::Key_Semicolon, 0},
        {Qt::Key_unknown, 0},
    };
    // The Qt key is streamed so that a failing row names itself.
    for (const auto& c : cases) EXPECT_EQ(virtual_key_for(c.qt_key), c.virtual_key) << c.qt_key;
    // With the new-press table: host 7 plays device 't'.
    EXPECT_EQ(NewPressDeviceKey(virtual_key_for(Qt::Key_7)), 't');
}

// A press and a release that both come before one read still show KEY_HELD on that read, so a
// quick tap is not lost; the next read gives 0. A key that is still down reads KEY_HELD on every
// read until it is released.
TEST(HostKeyboard, ATapBetweenTwoReadsIsSeenOnce) {
    HostKeyboard keyboard;
    keyboard.press(Qt::Key_A, 0);
    keyboard.release(Qt::Key_A, 0);
    EXPECT_EQ(keyboard.read()[0x41], KEY_HELD);
    EXPECT_EQ(keyboard.read()[0x41], 0);
    keyboard.press(Qt::Key_A, 0);
    EXPECT_EQ(keyboard.read()[0x41], KEY_HELD);
    EXPECT_EQ(keyboard.read()[0x41], KEY_HELD); // held keys stay held
    keyboard.release(Qt::Key_A, 0);
    EXPECT_EQ(keyboard.read()[0x41], 0);
}

// The release arrives as Key_Exclam but with scan code 10, the same code as the Key_1 press, and
// it still clears 0x31. Releases are matched by scan code, not by Qt key.
TEST(HostKeyboard, AReleaseFollowsItsPressByScanCode) {
    HostKeyboard keyboard;
    keyboard.press(Qt::Key_1, 10);        // '1' pressed
    keyboard.release(Qt::Key_Exclam, 10); // released with Shift held: still the '1' key
    keyboard.read();
    EXPECT_FALSE(keyboard.held(0x31));
    keyboard.hold(0x70);
    keyboard.press(Qt::Key_B, 56);
    // release_all clears keys set through hold as well as keys set through press.
    keyboard.release_all(); // focus lost
    const auto state = keyboard.read();
    EXPECT_EQ(state[0x70], 0);
    EXPECT_EQ(state[0x42], 0);
}

TEST(KeyAreas, HitsAndTheirKeys) {
    const struct {
        int x, y;
        bool hit;
        uint8_t key;
    } cases[] = {
        {40, 450, true, 'Q'},        {58, 450, false, 0}, // column 1 begins at x 59
        {59, 450, true, 'W'},        {16, 450, false, 0},          {17, 442, true, 'Q'},
        {47, 466, true, 'Q'},        {48, 466, false, 0},          {410, 480, true, vk::ENTER},
        {25, 550, true, vk::F1 + 4}, {370, 520, true, vk::UP},     {405, 550, true, vk::RIGHT},
        {200, 550, true, 0x30}, // the 0 key
        {60, 268, true, 0},     // ON/OFF: a picture, no key
        {200, 270, true, vk::F1},    {320, 270, true, vk::F1 + 3}, {200, 100, false, 0},
        {430, 580, false, 0},
    };
    // Each case is a window point. hit says whether hit_key_area finds an area there, and key is
    // the code that area carries. The 58/59 and 47/48 pairs sit on area edges. The ON/OFF area is
    // hit but carries key 0.
    for (const auto& c : cases) {
        const auto area = hit_key_area(c.x, c.y);
        EXPECT_EQ(area.has_value(), c.hit) << c.x << "," << c.y;
        if (area) {
            EXPECT_EQ(area->key, c.key) << c.x << "," << c.y;
        }
    }
    // The ON/OFF picture rectangle, pinned to fixed window numbers.
    const PictureRect on_off = key_picture_rect(*hit_key_area(60, 268));
    EXPECT_EQ(on_off.left, 52);
    EXPECT_EQ(on_off.top, 257);
    EXPECT_EQ(on_off.width, 28);
    EXPECT_EQ(on_off.height, 21);
}

} // namespace
} // namespace orv::frontend
