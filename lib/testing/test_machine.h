// A machine for tests: its own record (not the process's), a host with a fixed
// counter, and a builder for small programs written as bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "vm/host.h"
#include "vm/loader.h"
#include "vm/machine.h"
#include "vm/opcodes.h"
#include "vm/step.h"

namespace orv::test {

class FixedHost : public Host {
public:
    uint64_t counter = 0x12345678;
    LocalTime time;
    uint64_t time_stamp() override { return counter; }
    LocalTime local_time() override { return time; }
};

// Bytes of a program after its header; code addresses start at CODE_START.
class Code {
public:
    Code& op(Opcode code) { return byte(static_cast<uint8_t>(code)); }
    Code& byte(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    Code& bytes(std::initializer_list<uint8_t> list) {
        bytes_.insert(bytes_.end(), list);
        return *this;
    }
    Code& u16(uint32_t v) { return byte(uint8_t(v)).byte(uint8_t(v >> 8)); }
    Code& u24(uint32_t v) { return u16(v).byte(uint8_t(v >> 16)); }
    Code& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Code& push(uint32_t v) { return op(Opcode::PUSH_DWORD).u32(v); }
    Code& sys(uint8_t code) { return byte(code); }
    // Writes a 24-bit operand at code address `at` (a jump or call target known later).
    Code& patch_u24(uint32_t at, uint32_t v) {
        for (unsigned i = 0; i < 3; ++i) bytes_.at(at - CODE_START + i) = uint8_t(v >> (8 * i));
        return *this;
    }
    // Address of the next byte.
    uint32_t here() const { return CODE_START + static_cast<uint32_t>(bytes_.size()); }
    const std::vector<uint8_t>& data() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

struct TestMachine {
    // Both on the heap: the machine is large, and the host's address outlives any
    // move of this object.
    std::unique_ptr<Machine> owned = std::make_unique<Machine>();
    std::unique_ptr<FixedHost> owned_host = std::make_unique<FixedHost>();
    Machine& m = *owned;
    FixedHost& host = *owned_host;

    TestMachine() { m.host = owned_host.get(); }

    // Puts the header and code into the image and starts the program.
    void start(const Code& code) { start(code.data()); }
    void start(const std::vector<uint8_t>& code) {
        static constexpr uint8_t header[16] = {'O', 'R', 'V', 0x12};
        std::copy(std::begin(header), std::end(header), m.image.begin());
        std::copy(code.begin(), code.end(), m.image.begin() + CODE_START);
        m.image_length = static_cast<uint32_t>(CODE_START + code.size());
        m.program_loaded = true;
        start_program(m);
    }
    // Steps until the program stops by itself or max steps have run; returns steps.
    uint64_t run(uint64_t max = 1'000'000) {
        uint64_t steps = 0;
        while (m.running && steps < max) {
            if (m.delay_count) {
                m.delay_count = 0;
                continue;
            }
            if (m.waiting_for_key && !(m.pending_key & 0x80)) break;
            step(m);
            ++steps;
        }
        return steps;
    }
    // The slot n places below the top of the evaluation stack (0 = top).
    uint32_t slot(unsigned n = 0) const {
        return read32(m, uint16_t(STACK_BASE + uint8_t(m.stack_index - 4 * (n + 1))));
    }
    unsigned depth() const { return m.stack_index / 4; }
};

} // namespace orv::test
