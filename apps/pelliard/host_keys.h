// The PC keyboard as the machine sees it: Qt keys mapped onto the virtual-key codes
// that the key-state table is indexed by, and that table, kept from key presses and
// releases.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include <Qt>

#include "vm/key_map.h"

namespace orv::frontend {

// The virtual-key code of a Qt key, or 0 for a key the machine never looks at.
// Keypad digits count as digits; shifted digit symbols of a US layout as their digits.
uint8_t virtual_key_for(int qt_key);

// The window's key-state table (vm/key_map.h), kept from Qt's key events.
class HostKeyboard {
public:
    // A key press or release from the window. The scan code, when the platform gives
    // one, ties a release to its press even when modifiers changed its Qt key between
    // them (Shift held over a digit). Auto-repeated presses must not reach here.
    void press(int qt_key, uint32_t scan_code);
    void release(int qt_key, uint32_t scan_code);
    // A pictured key clicked with the mouse: held from the press to the release.
    void hold(uint8_t virtual_key) { table_.press(virtual_key); }
    void unhold(uint8_t virtual_key) { table_.release(virtual_key); }
    // Focus lost: every key counts as released.
    void release_all();

    // The table as a display frame sees it; a tap counts as seen afterwards.
    std::array<uint8_t, 256> read() { return table_.read(); }
    // Whether a key is held now (taps that were not read yet included).
    bool held(uint8_t virtual_key) const { return table_.held(virtual_key); }

private:
    KeyStateTable table_;
    std::unordered_map<uint32_t, uint8_t> pressed_by_scan_code_;
};

} // namespace orv::frontend
