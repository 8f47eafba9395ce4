// Host keys and device keys: the virtual-key codes the key-state tables are indexed
// by, the new-press table that turns a newly held host key into a device key code,
// and ScanNewKey, which the display frame runs to find that key.
#pragma once

#include <array>
#include <cstdint>

namespace orv {

struct Machine;

// Host keys are Windows virtual-key codes 0-255 on every platform; a front end maps
// its own key events onto these codes.
namespace vk {
inline constexpr uint8_t ENTER = 0x0D;
inline constexpr uint8_t SHIFT = 0x10;
inline constexpr uint8_t ESCAPE = 0x1B;
inline constexpr uint8_t SPACE = 0x20;
inline constexpr uint8_t PAGE_UP = 0x21;
inline constexpr uint8_t PAGE_DOWN = 0x22;
inline constexpr uint8_t LEFT = 0x25;
inline constexpr uint8_t UP = 0x26;
inline constexpr uint8_t RIGHT = 0x27;
inline constexpr uint8_t DOWN = 0x28;
inline constexpr uint8_t DELETE = 0x2E;
inline constexpr uint8_t DIGIT_0 = 0x30;  // digits 0-9: 0x30-0x39
inline constexpr uint8_t LETTER_A = 0x41; // letters A-Z: 0x41-0x5A
inline constexpr uint8_t F1 = 0x70;       // F1-F6: 0x70-0x75
inline constexpr uint8_t FULL_STOP = 0xBE;
} // namespace vk

// Bit 7 of a key-state entry: the key is held.
inline constexpr uint8_t KEY_HELD = 0x80;
// Bit 7 of pending_key: the key is new, not yet taken by the program.
inline constexpr uint8_t KEY_NEW = 0x80;

// The 256-entry key-state table (bit 7 = held) that a front end keeps from its key
// events and that display frames read. A key pressed and released again between two
// reads still reads as held once, so that a quick tap (a click, a fast typist) is never
// lost between two display frames.
class KeyStateTable {
public:
    void press(uint8_t virtual_key) { set(virtual_key, true); }
    void release(uint8_t virtual_key) { set(virtual_key, false); }
    // Focus lost: every key counts as released (a tap not read yet is still seen).
    void release_all() { state_.fill(0); }
    // Forgets the taps not read yet as well.
    void clear() {
        state_.fill(0);
        tapped_.fill(0);
    }

    // The table as a display frame sees it; a tap counts as seen afterwards.
    std::array<uint8_t, 256> read();
    // Whether the key is held now (a tap not read yet included).
    bool held(uint8_t virtual_key) const {
        return (state_[virtual_key] | tapped_[virtual_key]) != 0;
    }
    // Whether any key is.
    bool any() const;

private:
    void set(uint8_t virtual_key, bool held);

    std::array<uint8_t, 256> state_{};
    std::array<uint8_t, 256> tapped_{}; // pressed since the last read
};

// Device key code that a new press of the host key yields, or 0 when the key is not
// in the new-press table. Delete plays the device's full-stop key here.
uint8_t NewPressDeviceKey(uint8_t host_key);

// Walks the host keys upward and makes the first one that is newly held (held now,
// not held before the last refresh) and in the new-press table the pending key, as
// new. Leaves pending_key alone when there is none.
void ScanNewKey(Machine& m);

} // namespace orv
