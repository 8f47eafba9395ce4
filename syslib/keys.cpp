// Keyboard functions: waiting for, polling, testing, releasing and injecting keys.
// They work only on pending_key, waiting_for_key and the host key-state table, which
// the host loop keeps current between steps.
#include "syslib/keys.h"

#include <array>

#include "syslib/system_functions.h"
#include "vm/key_map.h"
#include "vm/machine.h"

namespace orv {

namespace {

// Device key code -> host key, for the 128 device codes.
constexpr std::array<uint8_t, 128> kDeviceToHost = [] {
    std::array<uint8_t, 128> table{};
    for (unsigned i = 0; i < 26; ++i) table[0x61 + i] = static_cast<uint8_t>(vk::LETTER_A + i);
    table[0x30] = vk::DIGIT_0;
    table[0x20] = vk::SPACE;
    table[0x0D] = vk::ENTER;
    table[0x1B] = vk::ESCAPE;
    table[0x2E] = vk::FULL_STOP;
    table[0x14] = vk::UP;
    table[0x15] = vk::DOWN;
    table[0x16] = vk::RIGHT;
    table[0x17] = vk::LEFT;
    table[0x13] = vk::PAGE_UP;
    table[0x0E] = vk::PAGE_DOWN;
    for (unsigned i = 0; i < 4; ++i) table[0x1C + i] = static_cast<uint8_t>(vk::F1 + i);
    table[0x19] = vk::F1 + 4;
    table[0x12] = vk::F1 + 5;
    table[0x1A] = vk::SHIFT;
    return table;
}();

// Host key -> device key code: the reverse of the table above, plus the digits 1-9.
constexpr std::array<uint8_t, 256> kHostToDevice = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned device = 0; device < 128; ++device)
        if (kDeviceToHost[device] != 0) table[kDeviceToHost[device]] = static_cast<uint8_t>(device);
    constexpr char kDigitLetters[] = "bnmghjtyu";
    for (unsigned i = 0; i < 9; ++i)
        table[vk::DIGIT_0 + 1 + i] = static_cast<uint8_t>(kDigitLetters[i]);
    return table;
}();

constexpr uint32_t TRUE_VALUE = 0xFFFFFFFFu;

} // namespace

uint8_t DeviceKeyToHostKey(uint8_t device_key) { return kDeviceToHost[device_key & 0x7F]; }
uint8_t HostKeyToDeviceKey(uint8_t host_key) { return kHostToDevice[host_key]; }

// The step that finds a new key pushes it (see step): the function only starts the wait.
void WaitKey(Machine& m) { m.waiting_for_key = true; }

void WaitKeyWithArg(Machine& m) {
    pop_a(m);
    m.waiting_for_key = true;
}

void PollKey(Machine& m) {
    if (m.pending_key & KEY_NEW) {
        m.pending_key &= 0x7F;
        m.a = m.pending_key;
    } else {
        m.a = 0;
    }
    push_a(m);
}

void TestKey(Machine& m) {
    pop_a(m);
    const uint8_t key = static_cast<uint8_t>(m.a);
    m.a = 0;
    if (key < 0x80) {
        const uint8_t host_key = DeviceKeyToHostKey(key);
        if (host_key != 0 && (m.host_key_state[host_key] & KEY_HELD)) m.a = TRUE_VALUE;
    } else {
        // The lowest held host key that has a device key wins.
        for (unsigned h = 0; h < 256; ++h) {
            if ((m.host_key_state[h] & KEY_HELD) && kHostToDevice[h] != 0) {
                m.a = kHostToDevice[h];
                break;
            }
        }
    }
    push_a(m);
}

void ReleaseKey(Machine& m) {
    pop_a(m);
    const uint8_t key = static_cast<uint8_t>(m.a);
    if (key < 0x80) {
        const uint8_t host_key = DeviceKeyToHostKey(key);
        if (host_key == 0) return;
        m.host_key_state[host_key] &= static_cast<uint8_t>(~KEY_HELD);
        if (m.pending_key == (key | KEY_NEW)) m.pending_key = key;
        return;
    }
    m.pending_key = 0;
    for (uint8_t& entry : m.host_key_state) entry &= static_cast<uint8_t>(~KEY_HELD);
}

void InjectKey(Machine& m) {
    pop_a(m);
    // Remainder of a truncating division by 255: its sign follows the value.
    const int32_t remainder = static_cast<int32_t>(m.a) % 255;
    m.pending_key = static_cast<uint8_t>(static_cast<uint8_t>(remainder) | KEY_NEW);
}

} // namespace orv
