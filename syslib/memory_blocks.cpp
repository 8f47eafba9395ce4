// Blocks of memory: fill, copy (in four-byte groups), move, the CRC-16 checksum and
// the XOR transform with a repeating key string.
#include "syslib/memory_blocks.h"

#include <array>
#include <cstring>

#include "syslib/system_functions.h"

namespace orv {

uint32_t string_length(const Machine& m, uint16_t address) {
    uint32_t length = 0;
    while (length < MEMORY_SCAN_LIMIT && read8(m, uint16_t(address + length)) != 0) ++length;
    return length;
}

void copy_in_groups(Machine& m, uint16_t destination, uint16_t source, uint32_t count) {
    uint32_t done = 0;
    for (; count - done >= 4; done += 4)
        write32(m, uint16_t(destination + done), read32(m, uint16_t(source + done)));
    for (; done < count; ++done)
        write8(m, uint16_t(destination + done), read8(m, uint16_t(source + done)));
}

namespace {

// CRC-16 with polynomial 0x1021 for one byte entering a zero register, split into
// the high and low byte of each entry.
struct CrcTables {
    std::array<uint8_t, 256> high{};
    std::array<uint8_t, 256> low{};
};

constexpr CrcTables make_crc_tables() {
    CrcTables t;
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        t.high[i] = static_cast<uint8_t>(crc >> 8);
        t.low[i] = static_cast<uint8_t>(crc);
    }
    return t;
}

constexpr CrcTables CRC_TABLES = make_crc_tables();

} // namespace

// address, byte value, count
void MemFill(Machine& m) {
    const uint16_t count = static_cast<uint16_t>(pop(m));
    const uint8_t value = static_cast<uint8_t>(pop(m));
    const uint16_t address = static_cast<uint16_t>(pop(m));
    for (uint32_t i = 0; i < count; ++i) write8(m, uint16_t(address + i), value);
}

// destination, source, count. Overlap with the destination just above the source
// shows the four-byte groups; that is how programs have always seen it.
void MemCopy(Machine& m) {
    const uint16_t count = static_cast<uint16_t>(pop(m));
    const uint16_t source = static_cast<uint16_t>(pop(m));
    const uint16_t destination = static_cast<uint16_t>(pop(m));
    copy_in_groups(m, destination, source, count);
}

// destination, source, count: the destination receives the source as it was before.
void MemMove(Machine& m) {
    const uint16_t count = static_cast<uint16_t>(pop(m));
    const uint16_t source = static_cast<uint16_t>(pop(m));
    const uint16_t destination = static_cast<uint16_t>(pop(m));
    if (count == 0) return;
    if (uint32_t(source) + count <= MEMORY_SIZE && uint32_t(destination) + count <= MEMORY_SIZE) {
        std::memmove(&m.memory[destination], &m.memory[source], count);
        return;
    }
    // A block that wraps past 0xFFFF may overlap the other at both ends: go
    // through a copy of the source.
    std::array<uint8_t, MEMORY_SIZE> saved;
    for (uint32_t i = 0; i < count; ++i) saved[i] = read8(m, uint16_t(source + i));
    for (uint32_t i = 0; i < count; ++i) write8(m, uint16_t(destination + i), saved[i]);
}

// address, count -> CRC-16 (polynomial 0x1021, initial 0, no reflection, no final XOR)
void Crc16(Machine& m) {
    const uint16_t count = static_cast<uint16_t>(pop(m));
    const uint16_t address = static_cast<uint16_t>(pop(m));
    uint8_t high = 0;
    uint8_t low = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t index = read8(m, uint16_t(address + i)) ^ high;
        high = low ^ CRC_TABLES.high[index];
        low = CRC_TABLES.low[index];
    }
    m.a = uint32_t(high) << 8 | low;
    push_a(m);
}

// data address, count, key string address. The key is read as the data is changed,
// so a key that the data overlaps sees its own changed bytes; a key whose first byte
// has become 0 is empty and leaves the rest of the data unchanged.
void XorWithKey(Machine& m) {
    const uint16_t key = static_cast<uint16_t>(pop(m));
    const uint16_t count = static_cast<uint16_t>(pop(m));
    const uint16_t data = static_cast<uint16_t>(pop(m));
    uint16_t key_offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t k = read8(m, uint16_t(key + key_offset));
        if (k == 0) {
            key_offset = 0;
            k = read8(m, key);
            if (k == 0) return;
        }
        ++key_offset; // a key without terminator walks on around memory
        const uint16_t at = uint16_t(data + i);
        write8(m, at, read8(m, at) ^ k);
    }
}

} // namespace orv
