// FormatToString: "%d", "%c", "%s" and "%%" formatted into a zero-terminated string
// in machine memory.
#include <charconv>

#include "syslib/memory_blocks.h"
#include "syslib/system_functions.h"

namespace orv {

namespace {

// The destination side of the formatting: steps modulo 0x10000 and stops accepting
// bytes once MEMORY_SCAN_LIMIT of them, terminator included, have been written, so a
// format that copies its own output can never run on for ever.
struct Output {
    Machine& m;
    uint16_t at;
    uint32_t written = 0;

    bool full() const { return written >= MEMORY_SCAN_LIMIT; }
    void put(uint8_t byte) {
        if (full()) return;
        write8(m, at++, byte);
        ++written;
    }
};

} // namespace

// destination, format, values..., slot count n (n = 2 + values). The n slots are
// consumed at once; the values are then read upward from the destination's slot, so
// a format that asks for more values than were pushed reads the slots above.
void FormatToString(Machine& m) {
    const uint8_t slots = static_cast<uint8_t>(pop(m));
    m.stack_index = static_cast<uint8_t>(m.stack_index - 4 * slots);
    uint8_t cursor = m.stack_index;
    auto fetch = [&] {
        cursor = static_cast<uint8_t>(cursor + 4);
        return read32(m, uint16_t(STACK_BASE + cursor));
    };

    Output out{m, static_cast<uint16_t>(read32(m, uint16_t(STACK_BASE + cursor)))};
    const uint16_t format = static_cast<uint16_t>(fetch());
    for (uint32_t i = 0; i < MEMORY_SCAN_LIMIT && !out.full(); ++i) {
        const uint8_t byte = read8(m, uint16_t(format + i));
        if (byte == 0) break;
        if (byte != '%') {
            out.put(byte);
            continue;
        }
        if (++i == MEMORY_SCAN_LIMIT) break;
        const uint8_t conversion = read8(m, uint16_t(format + i));
        if (conversion == 0) break; // a lone "%" at the end writes nothing
        switch (conversion) {
        case 'd': {
            char digits[16];
            const auto result =
                std::to_chars(digits, digits + sizeof digits, static_cast<int32_t>(fetch()));
            for (const char* p = digits; p != result.ptr; ++p) out.put(static_cast<uint8_t>(*p));
            break;
        }
        case 'c': out.put(static_cast<uint8_t>(fetch())); break;
        case 's': {
            const uint16_t string = static_cast<uint16_t>(fetch());
            for (uint32_t k = 0; k < MEMORY_SCAN_LIMIT && !out.full(); ++k) {
                const uint8_t c = read8(m, uint16_t(string + k));
                if (c == 0) break;
                out.put(c);
            }
            break;
        }
        default: out.put(conversion); break; // "%%" writes "%"; "%x" writes "x"
        }
    }
    out.put(0);
}

} // namespace orv
