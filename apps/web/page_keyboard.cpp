// The page's key-state table.
#include "apps/web/page_keyboard.h"

#include <algorithm>

#include "vm/key_map.h"

namespace orv::web {

// A press marks the key in both tables, while a release clears only state_, so a tap stays visible
// until the next read().
void PageKeyboard::set(uint8_t virtual_key, bool held) {
    if (virtual_key == 0) return;
    state_[virtual_key] = held ? KEY_HELD : 0;
    if (held) tapped_[virtual_key] = KEY_HELD;
}

std::array<uint8_t, 256> PageKeyboard::read() {
    std::array<uint8_t, 256> seen;
    for (std::size_t k = 0; k < seen.size(); ++k) seen[k] = state_[k] | tapped_[k];
    tapped_.fill(0);
    return seen;
}

// Tapped keys count as well, even after a release, until read() clears them.
bool PageKeyboard::any() const {
    const auto set = [](uint8_t entry) { return entry != 0; };
    return std::any_of(state_.begin(), state_.end(), set) ||
           std::any_of(tapped_.begin(), tapped_.end(), set);
}

} // namespace orv::web
