// Zero-terminated strings: copy, length, append, compare and search. Addresses step
// modulo 0x10000 and no scan goes further than MEMORY_SCAN_LIMIT bytes.
#include <array>
#include <cstring>

#include "syslib/memory_blocks.h"
#include "syslib/system_functions.h"

namespace orv {

// destination, source: length + 1 bytes, terminator included, copied as MemCopy does.
void StrCopy(Machine& m) {
    const uint16_t source = static_cast<uint16_t>(pop(m));
    const uint16_t destination = static_cast<uint16_t>(pop(m));
    const uint32_t length = string_length(m, source);
    const uint32_t count = length < MEMORY_SCAN_LIMIT ? length + 1 : MEMORY_SCAN_LIMIT;
    copy_in_groups(m, destination, source, count);
}

// string -> bytes before the terminator
void StrLength(Machine& m) {
    m.a = string_length(m, static_cast<uint16_t>(pop(m)));
    push_a(m);
}

// destination, source: the source, terminator included, goes byte by byte to the end
// of the destination. Appending a string to itself never meets a terminator; it
// stops once it has written MEMORY_SCAN_LIMIT bytes.
void StrConcat(Machine& m) {
    const uint16_t source = static_cast<uint16_t>(pop(m));
    const uint16_t destination = static_cast<uint16_t>(pop(m));
    const uint16_t end = static_cast<uint16_t>(destination + string_length(m, destination));
    for (uint32_t i = 0; i < MEMORY_SCAN_LIMIT; ++i) {
        const uint8_t byte = read8(m, uint16_t(source + i));
        write8(m, uint16_t(end + i), byte);
        if (byte == 0) break;
    }
}

// string, byte -> address of its first occurrence (0 finds the terminator), or 0
void StrFindChar(Machine& m) {
    const uint8_t wanted = static_cast<uint8_t>(pop(m));
    const uint16_t string = static_cast<uint16_t>(pop(m));
    m.a = 0;
    for (uint32_t i = 0; i < MEMORY_SCAN_LIMIT; ++i) {
        const uint8_t byte = read8(m, uint16_t(string + i));
        if (byte == wanted) {
            m.a = uint16_t(string + i);
            break;
        }
        if (byte == 0) break;
    }
    push_a(m);
}

// first, second -> -1, 0 or 1, bytes compared unsigned
void StrCompare(Machine& m) {
    const uint16_t second = static_cast<uint16_t>(pop(m));
    const uint16_t first = static_cast<uint16_t>(pop(m));
    m.a = 0;
    for (uint32_t i = 0; i < MEMORY_SCAN_LIMIT; ++i) {
        const uint8_t x = read8(m, uint16_t(first + i));
        const uint8_t y = read8(m, uint16_t(second + i));
        if (x != y) {
            m.a = x < y ? uint32_t(-1) : 1u;
            break;
        }
        if (x == 0) break;
    }
    push_a(m);
}

// string, sought string -> address of the first occurrence, or 0. An empty sought
// string is found at the start. The search runs in linear time (prefix function of
// the sought string) over copies of both strings that no longer wrap, so even 64 KiB
// strings cost one short step.
void StrFindStr(Machine& m) {
    const uint16_t sought = static_cast<uint16_t>(pop(m));
    const uint16_t string = static_cast<uint16_t>(pop(m));
    const uint32_t sought_length = string_length(m, sought);
    const uint32_t length = string_length(m, string);
    m.a = 0;
    if (sought_length == 0) {
        m.a = string;
    } else if (sought_length == length) {
        // The one place it can start: compare the two strings whole.
        std::array<uint8_t, MEMORY_SIZE> pattern;
        std::array<uint8_t, MEMORY_SIZE> text;
        read_block(m, sought, sought_length, pattern.data());
        read_block(m, string, length, text.data());
        if (std::memcmp(pattern.data(), text.data(), length) == 0) m.a = string;
    } else if (sought_length < length) {
        std::array<uint8_t, MEMORY_SIZE> pattern;
        std::array<uint8_t, MEMORY_SIZE> text;
        read_block(m, sought, sought_length, pattern.data());
        read_block(m, string, length, text.data());
        // prefix[i]: length of the longest proper border of the first i + 1 bytes.
        std::array<uint16_t, MEMORY_SIZE> prefix;
        prefix[0] = 0;
        for (uint32_t i = 1, k = 0; i < sought_length; ++i) {
            while (k > 0 && pattern[i] != pattern[k]) k = prefix[k - 1];
            if (pattern[i] == pattern[k]) ++k;
            prefix[i] = static_cast<uint16_t>(k);
        }
        for (uint32_t i = 0, k = 0; i < length; ++i) {
            while (k > 0 && text[i] != pattern[k]) k = prefix[k - 1];
            if (text[i] == pattern[k]) ++k;
            if (k == sought_length) {
                m.a = uint16_t(string + i + 1 - sought_length);
                break;
            }
        }
    }
    push_a(m);
}

} // namespace orv
