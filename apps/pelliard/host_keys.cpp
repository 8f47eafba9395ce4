// Qt keys to virtual-key codes, and the key-state table.
#include "apps/pelliard/host_keys.h"

#include "vm/key_map.h"

namespace orv::frontend {

uint8_t virtual_key_for(int qt_key) {
    // Letters, digits and F1–F24 are consecutive in both code sets, so an offset maps them. For
    // example, Qt::Key_C is Key_A + 2, which gives LETTER_A + 2.
    if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z)
        return static_cast<uint8_t>(vk::LETTER_A + (qt_key - Qt::Key_A));
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9)
        return static_cast<uint8_t>(vk::DIGIT_0 + (qt_key - Qt::Key_0));
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24)
        return static_cast<uint8_t>(vk::F1 + (qt_key - Qt::Key_F1));
    switch (qt_key) {
    // Shifted digits of a US layout: the key is still the digit key.
    case Qt::Key_Exclam: return vk::DIGIT_0 + 1;
    case Qt::Key_At: return vk::DIGIT_0 + 2;
    case Qt::Key_NumberSign: return vk::DIGIT_0 + 3;
    case Qt::Key_Dollar: return vk::DIGIT_0 + 4;
    case Qt::Key_Percent: return vk::DIGIT_0 + 5;
    case Qt::Key_AsciiCircum: return vk::DIGIT_0 + 6;
    case Qt::Key_Ampersand: return vk::DIGIT_0 + 7;
    case Qt::Key_Asterisk: return vk::DIGIT_0 + 8;
    case Qt::Key_ParenLeft: return vk::DIGIT_0 + 9;
    // On a US layout, Shift+0 gives ')', so it maps to digit 0, not 10.
    case Qt::Key_ParenRight: return vk::DIGIT_0;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::ENTER;
    case Qt::Key_Shift: return vk::SHIFT;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return vk::ESCAPE;
    case Qt::Key_Space: return vk::SPACE;
    case Qt::Key_PageUp: return vk::PAGE_UP;
    case Qt::Key_PageDown: return vk::PAGE_DOWN;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return vk::LEFT;
    case Qt::Key_Up: return vk::UP;
    case Qt::Key_Right: return vk::RIGHT;
    case Qt::Key_Down: return vk::DOWN;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return vk::DELETE;
    case Qt::Key_Period:
    // '.' and '>' share one key on a US layout, so both map to FULL_STOP.
    case Qt::Key_Greater: return vk::FULL_STOP;
    // Press and release still pass this 0 to the table.
    default: return 0;
    }
}

// The press stores the key it produced under its scan code. A scan code of 0 means the platform
// gave none, so nothing is stored. A second press with the same scan code overwrites the first
// entry.
void HostKeyboard::press(int qt_key, uint32_t scan_code) {
    const uint8_t key = virtual_key_for(qt_key);
    if (scan_code != 0) pressed_by_scan_code_[scan_code] = key;
    table_.press(key);
}

// A release whose scan code was stored releases the stored key, whatever qt_key maps to now. The
// entry is then erased, so a later release with that scan code falls back to mapping qt_key.
void HostKeyboard::release(int qt_key, uint32_t scan_code) {
    uint8_t key = virtual_key_for(qt_key);
    if (const auto found = pressed_by_scan_code_.find(scan_code);
        scan_code != 0 && found != pressed_by_scan_code_.end()) {
        key = found->second;
        pressed_by_scan_code_.erase(found);
    }
    table_.release(key);
}

void HostKeyboard::release_all() {
    // Both are cleared, so no scan code from before the focus loss can redirect a later release.
    table_.clear();
    pressed_by_scan_code_.clear();
}

} // namespace orv::frontend
