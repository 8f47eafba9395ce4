// The page's key-state table: the keys the browser reports held (PC keys by their
// virtual-key codes, the JavaScript side maps them) and the pictured keys held with the
// mouse or a finger. As in the desktop window, a key pressed and released between two
// display frames still reads as held once, so a quick tap is never lost.
#pragma once

#include <array>
#include <cstdint>

namespace orv::web {

class PageKeyboard {
public:
    void press(uint8_t virtual_key) { set(virtual_key, true); }
    void release(uint8_t virtual_key) { set(virtual_key, false); }
    // The page lost the focus: every key counts as released.
    void release_all() { state_.fill(0); }

    // The table as a display frame sees it; a tap counts as seen afterwards.
    std::array<uint8_t, 256> read();
    // True while any key is held, or was tapped and not read yet.
    bool any() const;

private:
    void set(uint8_t virtual_key, bool held);

    std::array<uint8_t, 256> state_{};
    std::array<uint8_t, 256> tapped_{};
};

} // namespace orv::web
