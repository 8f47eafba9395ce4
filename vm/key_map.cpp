// The new-press table and the scan for a newly held host key.
#include "vm/key_map.h"

#include <algorithm>
#include <array>

#include "vm/machine.h"

namespace orv {

namespace {

// Built at compile time by the lambda. Any host key not assigned below stays 0, which
// NewPressDeviceKey and ScanNewKey read as "not in the table". Letters count up from 0x61:
// vk::LETTER_A + 2 (0x43) gets 0x63.
constexpr std::array<uint8_t, 256> kNewPressTable = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 26; ++i) table[vk::LETTER_A + i] = static_cast<uint8_t>(0x61 + i);
    for (unsigned i = 0; i < 4; ++i) table[vk::F1 + i] = static_cast<uint8_t>(0x1C + i);
    table[vk::F1 + 4] = 0x19;
    table[vk::F1 + 5] = 0x12;
    table[vk::LEFT] = 0x17;
    table[vk::UP] = 0x14;
    table[vk::RIGHT] = 0x16;
    table[vk::DOWN] = 0x15;
    table[vk::PAGE_UP] = 0x13;
    table[vk::PAGE_DOWN] = 0x0E;
    table[vk::ENTER] = 0x0D;
    table[vk::ESCAPE] = 0x1B;
    table[vk::SPACE] = 0x20;
    table[vk::DIGIT_0] = 0x30;
    table[vk::DELETE] = 0x2E;
    table[vk::SHIFT] = 0x1A;
    // The device's digit keys 1-9 share keys with these letters.
    constexpr char kDigitLetters[] = "bnmghjtyu";
    // Host digits 1-9 (0x31-0x39) reuse the letters' codes. For example, DIGIT_0 + 1 gets
    // kDigitLetters[0], the same value that the B key's entry holds.
    for (unsigned i = 0; i < 9; ++i)
        table[vk::DIGIT_0 + 1 + i] = static_cast<uint8_t>(kDigitLetters[i]);
    return table;
}();

} // namespace

uint8_t NewPressDeviceKey(uint8_t host_key) { return kNewPressTable[host_key]; }

void ScanNewKey(Machine& m) {
    // The scan goes upward and stops at the first match, so when two keys become held in the same
    // refresh the lower code wins: Enter (0x0D) beats Space (0x20).
    for (unsigned k = 0; k < 256; ++k) {
        const bool newly_held =
            (m.host_key_state[k] & KEY_HELD) && !(m.previous_host_key_state[k] & KEY_HELD);
        if (newly_held && kNewPressTable[k] != 0) {
            // Every table value is at most 0x7A, so OR-ing KEY_NEW into bit 7 leaves the device
            // code intact in bits 0-6.
            m.pending_key = static_cast<uint8_t>(kNewPressTable[k] | KEY_NEW);
            return;
        }
    }
}

void KeyStateTable::set(uint8_t virtual_key, bool held) {
    // Key 0 is ignored, so it never reads as held.
    if (virtual_key == 0) return;
    state_[virtual_key] = held ? KEY_HELD : 0;
    // A release does not clear tapped_, so a press and release between two reads still shows once
    // in read().
    if (held) tapped_[virtual_key] = KEY_HELD;
}

std::array<uint8_t, 256> KeyStateTable::read() {
    std::array<uint8_t, 256> seen;
    for (std::size_t k = 0; k < seen.size(); ++k) seen[k] = state_[k] | tapped_[k];
    // The tap is reported once. A key that is still down keeps reading as held through state_.
    tapped_.fill(0);
    return seen;
}

bool KeyStateTable::any() const {
    const auto set = [](uint8_t entry) { return entry != 0; };
    return std::any_of(state_.begin(), state_.end(), set) ||
           std::any_of(tapped_.begin(), tapped_.end(), set);
}

} // namespace orv
