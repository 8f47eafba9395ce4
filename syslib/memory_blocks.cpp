// Blocks of memory: fill, copy (in four-byte groups), move, the CRC-16 checksum and
// the XOR transform with a repeating key string.
#include "syslib/memory_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "syslib/system_functions.h"

namespace orv {

uint32_t string_length(const Machine& m, uint16_t address) {
    // Two runs that do not wrap: address .. 0xFFFF, then 0 .. address - 1.
    const uint8_t* memory = m.memory.data();
    const uint32_t upper = MEMORY_SIZE - address;
    if (const void* zero = std::memchr(memory + address, 0, upper))
        return uint32_t(static_cast<const uint8_t*>(zero) - (memory + address));
    if (const void* zero = std::memchr(memory, 0, address))
        return upper + uint32_t(static_cast<const uint8_t*>(zero) - memory);
    return MEMORY_SCAN_LIMIT;
}

void copy_in_groups(Machine& m, uint16_t destination, uint16_t source, uint32_t count) {
    uint32_t done = 0;
    for (; count - done >= 4; done += 4)
        write32(m, uint16_t(destination + done), read32(m, uint16_t(source + done)));
    for (; done < count; ++done)
        write8(m, uint16_t(destination + done), read8(m, uint16_t(source + done)));
}

void read_block(const Machine& m, uint16_t address, uint32_t count, uint8_t* out) {
    const uint32_t upper = std::min<uint32_t>(count, MEMORY_SIZE - address);
    std::memcpy(out, &m.memory[address], upper);
    std::memcpy(out + upper, m.memory.data(), count - upper);
}

void write_block(Machine& m, uint16_t address, uint32_t count, const uint8_t* in) {
    const uint32_t upper = std::min<uint32_t>(count, MEMORY_SIZE - address);
    std::memcpy(&m.memory[address], in, upper);
    std::memcpy(m.memory.data(), in + upper, count - upper);
}

namespace {

// CRC-16 with polynomial 0x1021: entry i of table k is the register after byte i
// and k zero bytes entered a zero register, so four bytes go in with four lookups.
using CrcTable = std::array<std::array<uint16_t, 256>, 4>;

constexpr CrcTable make_crc_tables() {
    CrcTable t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        t[0][i] = crc;
    }
    for (unsigned k = 1; k < 4; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<uint16_t>(t[k - 1][i] << 8 ^ t[0][t[k - 1][i] >> 8]);
    return t;
}

constexpr CrcTable CRC_TABLES = make_crc_tables();

// Enters count bytes at p into the register.
uint16_t crc_update(uint16_t crc, const uint8_t* p, uint32_t count) {
    for (; count >= 4; count -= 4, p += 4)
        crc = static_cast<uint16_t>(CRC_TABLES[3][(crc >> 8) ^ p[0]] ^
                                    CRC_TABLES[2][(crc & 0xFF) ^ p[1]] ^ CRC_TABLES[1][p[2]] ^
                                    CRC_TABLES[0][p[3]]);
    for (; count > 0; --count, ++p)
        crc = static_cast<uint16_t>(crc << 8 ^ CRC_TABLES[0][(crc >> 8) ^ *p]);
    return crc;
}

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
    read_block(m, source, count, saved.data());
    write_block(m, destination, count, saved.data());
}

// address, count -> CRC-16 (polynomial 0x1021, initial 0, no reflection, no final XOR)
void Crc16(Machine& m) {
    const uint16_t count = static_cast<uint16_t>(pop(m));
    const uint16_t address = static_cast<uint16_t>(pop(m));
    const uint32_t upper = std::min<uint32_t>(count, MEMORY_SIZE - address);
    const uint16_t crc = crc_update(0, &m.memory[address], upper);
    m.a = crc_update(crc, m.memory.data(), count - upper);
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
