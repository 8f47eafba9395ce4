// Keyboard functions: waiting, polling, testing held keys, releasing and injecting.
#include <gtest/gtest.h>

#include <iterator>

#include "lib/testing/test_machine.h"
#include "syslib/keys.h"
#include "syslib/system_functions.h"
#include "vm/key_map.h"

namespace orv {
namespace {

using test::Code;
using test::TestMachine;

// TestKey pushes this, all bits set, for a held key and 0 for one that is not held.
constexpr uint32_t TRUE_VALUE = 0xFFFFFFFFu;

// Each test gets a fresh TestMachine, and `m` is bound to its machine. The helpers push and pop
// around each call, so tests can check that the stack depth returns to 0.
struct KeysTest : ::testing::Test {
    TestMachine t;
    Machine& m = t.m;

    void hold(uint8_t host_key) { m.host_key_state[host_key] = KEY_HELD; }
    // PollKey takes no argument and pushes one value. Popping it here leaves the depth unchanged.
    uint32_t poll() {
        PollKey(m);
        return pop(m);
    }
    // TestKey pops the key argument and pushes its result, so the net depth change here is zero.
    uint32_t test_key(uint32_t key) {
        push(m, key);
        TestKey(m);
        return pop(m);
    }
};

// Bit 0x80 of pending_key marks the key as new. Polling 0x95 returns 0x15 and leaves 0x15 stored
// without the flag, so the next poll returns 0.
TEST_F(KeysTest, PollKeyTakesANewKeyOnce) {
    m.pending_key = 0x80 | 0x15;
    EXPECT_EQ(poll(), 0x15u);
    EXPECT_EQ(m.pending_key, 0x15);
    EXPECT_EQ(poll(), 0u);
    EXPECT_EQ(t.depth(), 0u);
}

// System code 0x81 sets waiting_for_key. While nothing new is pending, a step leaves pc alone.
// Once a new key is pending, the next step pushes the key and clears the wait without running the
// following instruction.
TEST_F(KeysTest, WaitKeyDeliversAPendingKeyAtTheNextStepWithoutExecuting) {
    Code code;
    code.sys(0x81).push(7).op(Opcode::EXIT);
    t.start(code);
    step(m); // WaitKey
    EXPECT_TRUE(m.waiting_for_key);
    const uint32_t pc = m.pc;
    step(m); // nothing pending: nothing happens
    EXPECT_EQ(m.pc, pc);
    EXPECT_EQ(t.depth(), 0u);
    m.pending_key = 0x80 | 0x61;
    step(m);
    EXPECT_FALSE(m.waiting_for_key);
    EXPECT_EQ(m.pc, pc);
    ASSERT_EQ(t.depth(), 1u);
    EXPECT_EQ(t.slot(), 0x61u);
    EXPECT_EQ(m.pending_key, 0x61);
}

// The first step pushes 0x1234 and the second calls 0xC4. The machine still waits even though a
// key was already pending. The single slot left after delivery shows that 0x1234 was popped.
TEST_F(KeysTest, WaitKeyWithArgDiscardsItsArgument) {
    Code code;
    code.push(0x1234).sys(0xC4).op(Opcode::EXIT);
    t.start(code);
    m.pending_key = 0x80 | 0x0D;
    step(m);
    step(m);
    EXPECT_TRUE(m.waiting_for_key);
    step(m);
    ASSERT_EQ(t.depth(), 1u);
    EXPECT_EQ(t.slot(), 0x0Du);
}

// For keys below 0x80, only the low byte picks the device key. The result is TRUE_VALUE when that
// key's host key is held, so 0x161 tests 0x61.
TEST_F(KeysTest, TestKeyOfOneDeviceKey) {
    struct Case {
        uint8_t held;
        uint32_t key;
        uint32_t expected;
    };
    const Case cases[] = {
        {vk::LETTER_A, 0x61, TRUE_VALUE},
        {vk::LETTER_A + 25, 0x7A, TRUE_VALUE},
        {vk::LETTER_A, 0x62, 0},
        {vk::LETTER_A, 0x161, TRUE_VALUE}, // only the low byte counts
        {0x31, 0x31, 0},                   // device 0x31 has no host key
        {vk::FULL_STOP, 0x2E, TRUE_VALUE},
        {vk::DELETE, 0x2E, 0}, // Delete plays full stop only for new presses
        {vk::F1 + 4, 0x19, TRUE_VALUE},
        {vk::F1 + 5, 0x12, TRUE_VALUE},
        {vk::SHIFT, 0x1A, TRUE_VALUE},
        {vk::PAGE_DOWN, 0x0E, TRUE_VALUE},
        {vk::LEFT, 0x17, TRUE_VALUE},
        {vk::DIGIT_0, 0x30, TRUE_VALUE},
        {0, 0x00, 0},
    };
    for (const Case& c : cases) {
        // The state is cleared for every case so that only the case's own key is held.
        m.host_key_state.fill(0);
        hold(c.held);
        EXPECT_EQ(test_key(c.key), c.expected) << "host " << int(c.held) << " key " << c.key;
    }
    EXPECT_EQ(t.depth(), 0u);
}

// When the low byte is 0x80 or above, both 0x80 and 0xFF give the device code of the first held
// host key, counting upward, that has a device code, or 0 if none does. In the last case, 0x07 and
// Delete are skipped and F1 yields 0x1C.
TEST_F(KeysTest, TestKeyFromEightyWalksHostKeysUpward) {
    struct Case {
        std::vector<uint8_t> held;
        uint32_t expected;
    };
    const Case cases[] = {
        {{}, 0},
        {{0x31}, 0x62}, // host digit 1 gives the letter b
        {{0x39}, 0x75},
        {{vk::SHIFT, vk::LETTER_A}, 0x1A},
        {{vk::ENTER, vk::SHIFT}, 0x0D},
        {{vk::FULL_STOP, vk::LETTER_A + 25}, 0x7A},
        {{vk::FULL_STOP}, 0x2E},
        {{vk::DELETE}, 0}, // Delete has no row in these lookups
        {{0x07, vk::DELETE, vk::F1}, 0x1C},
    };
    for (const Case& c : cases) {
        m.host_key_state.fill(0);
        for (uint8_t h : c.held) hold(h);
        EXPECT_EQ(test_key(0x80), c.expected);
        EXPECT_EQ(test_key(0xFF), c.expected);
    }
    m.pending_key = 0x95;
    test_key(0x80);
    EXPECT_EQ(m.pending_key, 0x95); // testing never touches the pending key
}

// ReleaseKey clears only the named key's host state entry. It drops the new flag of pending_key
// only when the pending code is the same key.
TEST_F(KeysTest, ReleaseKeyOfOneDeviceKey) {
    hold(vk::LETTER_A);
    hold(vk::LETTER_A + 1);
    m.pending_key = 0x80 | 0x61;
    push(m, 0x61);
    ReleaseKey(m);
    EXPECT_EQ(m.host_key_state[vk::LETTER_A], 0);
    EXPECT_EQ(m.host_key_state[vk::LETTER_A + 1], KEY_HELD);
    EXPECT_EQ(m.pending_key, 0x61); // taken
    EXPECT_EQ(poll(), 0u);

    // Releasing another key leaves a different pending key new.
    m.pending_key = 0x80 | 0x62;
    push(m, 0x61);
    ReleaseKey(m);
    EXPECT_EQ(m.pending_key, 0x80 | 0x62);
    EXPECT_EQ(t.depth(), 0u);
}

// The low byte alone decides, so 0x1C0 acts like 0xC0. Pending is set to 0, and each host entry
// loses its top bit, turning 0xFF into 0x7F.
TEST_F(KeysTest, ReleaseKeyFromEightyClearsEverything) {
    for (uint32_t key : {0x80u, 0xFFu, 0x1C0u}) {
        m.host_key_state.fill(0xFF);
        m.pending_key = 0x80 | 0x20;
        push(m, key);
        ReleaseKey(m);
        EXPECT_EQ(m.pending_key, 0);
        for (uint8_t entry : m.host_key_state) ASSERT_EQ(entry, 0x7F);
        EXPECT_EQ(poll(), 0u);
    }
}

// Device key 0x00 (from 0x100) and 0x31 have no host key, so neither the table nor the new pending
// key changes.
TEST_F(KeysTest, ReleaseKeyOfAKeyWithoutHostKeyDoesNothing) {
    m.host_key_state.fill(0xFF);
    m.pending_key = 0x80 | 0x00;
    for (uint32_t key : {0x100u, 0x31u}) {
        push(m, key);
        ReleaseKey(m);
    }
    EXPECT_EQ(m.pending_key, 0x80);
    for (uint8_t entry : m.host_key_state) ASSERT_EQ(entry, 0xFF);
}

// The C++ remainder keeps the dividend's sign, and the poll returns its low seven bits. For
// example, 300 gives 45, -1 gives -1 and polls as 127, 200 gives 200 and polls as 72, and
// INT32_MIN gives -128 and polls as 0.
TEST_F(KeysTest, InjectKeyTakesTheRemainderBy255) {
    struct Case {
        int32_t value;
        uint32_t polled;
    };
    const Case cases[] = {{65, 65},   {300, 45}, {255, 0},  {-1, 127},     {0, 0},
                          {127, 127}, {200, 72}, {-254, 2}, {INT32_MIN, 0}};
    for (const Case& c : cases) {
        m.pending_key = 0x80 | 0x33; // replaced whatever was pending
        push(m, static_cast<uint32_t>(c.value));
        InjectKey(m);
        EXPECT_TRUE(m.pending_key & 0x80) << c.value;
        EXPECT_EQ(poll(), c.polled) << c.value;
    }
    EXPECT_EQ(t.depth(), 0u);
}

TEST_F(KeysTest, RandomArgumentsKeepTheStackBalanced) {
    struct Entry {
        void (*function)(Machine&);
        int pops, pushes;
    };
    const Entry entries[] = {
        {WaitKey, 0, 0}, {WaitKeyWithArg, 1, 0}, {PollKey, 0, 1},
        {TestKey, 1, 1}, {ReleaseKey, 1, 0},     {InjectKey, 1, 0},
    };
    const uint32_t hostile[] = {0,     0x2E,   0x7F,        0x80,        0xFF,
                                0x100, 0xFFFF, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFF};
    uint32_t seed = 99;
    // This is a linear congruential step. Returning seed >> 8 drops the weakest low bits.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int i = 0; i < 5000; ++i) {
        m.host_key_state[next() % 256] = static_cast<uint8_t>(next());
        const Entry& entry = entries[next() % std::size(entries)];
        for (int a = 0; a < entry.pops; ++a)
            push(m, next() % 2 ? next() * 2654435761u : hostile[next() % std::size(hostile)]);
        const uint8_t before = m.stack_index;
        entry.function(m);
        // stack_index counts bytes in a uint8_t and each slot is 4 bytes, so the comparison is
        // made modulo 256.
        ASSERT_EQ(uint8_t(m.stack_index - before), uint8_t(4 * (entry.pushes - entry.pops))) << i;
        if (entry.function == PollKey) {
            EXPECT_LT(pop(m), 0x80u);
        }
        if (entry.function == TestKey) {
            const uint32_t result = pop(m);
            EXPECT_TRUE(result == 0 || result == TRUE_VALUE || result < 0x80) << result;
        }
        // Both fields are reset so that a WaitKey call or a drifting stack cannot affect the next
        // iteration.
        m.waiting_for_key = false;
        m.stack_index = 0;
    }
}

TEST(KeyLookups, FollowTheTable) {
    EXPECT_EQ(DeviceKeyToHostKey(0x2E), vk::FULL_STOP);
    EXPECT_EQ(HostKeyToDeviceKey(vk::FULL_STOP), 0x2E);
    EXPECT_EQ(HostKeyToDeviceKey(vk::DELETE), 0);
    // Host digit keys map to letters, so 0x62 must map back to a letter key.
    EXPECT_EQ(DeviceKeyToHostKey(0x62), vk::LETTER_A + 1); // not the digit 1
    const uint8_t digits[] = {0x62, 0x6E, 0x6D, 0x67, 0x68, 0x6A, 0x74, 0x79, 0x75};
    for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(HostKeyToDeviceKey(0x31 + i), digits[i]);
    // Every device key with a host key maps back to itself.
    for (unsigned d = 0; d < 128; ++d) {
        const uint8_t h = DeviceKeyToHostKey(static_cast<uint8_t>(d));
        if (h != 0) {
            EXPECT_EQ(HostKeyToDeviceKey(h), d);
        }
    }
}

} // namespace
} // namespace orv
