// Fuzz target: bytes arriving on the launcher link, cut into reads of varying sizes, so
// that records are split across reads and several are merged into one. The first byte
// chooses the payload limit (the launcher's 64 bytes or the simulator's reports) and how
// many of the following bytes give the read sizes, used in turn; each read is at most
// what the reader has room for, as the link reads. Until the reader calls the stream
// malformed, the records it gives, encoded again, are exactly the bytes that came in,
// in order; no payload is longer than the limit; the reader never holds more than its
// capacity; and no complete record is held back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lib/link/link_record.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

uint32_t get_u32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint32_t payload_max = data[0] & 0x80 ? 0x6000 : orv::link::LAUNCHER_PAYLOAD_MAX;
    const std::size_t size_count = std::min<std::size_t>(std::size_t(data[0] % 16) + 1, size - 1);
    std::vector<std::size_t> reads; // 1 to 1021 bytes: parts of a record or many records
    for (std::size_t i = 0; i < size_count; ++i) reads.push_back(std::size_t(data[1 + i]) * 4 + 1);
    data += 1 + size_count;
    size -= 1 + size_count;
    if (reads.empty()) reads.push_back(1);

    orv::link::RecordReader reader(payload_max);
    std::vector<uint8_t> seen; // the records so far, encoded again
    std::size_t at = 0;
    for (std::size_t turn = 0; at < size; ++turn) {
        const std::size_t piece = std::min({reads[turn % reads.size()], size - at, reader.room()});
        if (piece == 0) fail("the reader has no room although it holds no complete record");
        reader.append(data + at, piece);
        at += piece;
        if (reader.buffered() > reader.capacity()) fail("the reader holds more than its capacity");
        while (auto record = reader.next()) {
            if (record->payload.size() > payload_max) fail("a payload over the limit was accepted");
            const auto bytes = orv::link::encode(*record);
            seen.insert(seen.end(), bytes.begin(), bytes.end());
        }
        if (reader.malformed()) break;
        if (seen.size() + reader.buffered() != at) fail("bytes were lost or made up");
    }
    if (seen.size() > at) fail("more bytes came out than went in");
    if (!std::equal(seen.begin(), seen.end(), data)) fail("the records differ from the bytes");
    if (!reader.malformed() && at - seen.size() >= orv::link::HEADER_BYTES) {
        // What is left is an unfinished record: its header announces more than came.
        const uint32_t announced = get_u32(data + seen.size() + 12);
        if (announced <= payload_max && at - seen.size() >= orv::link::HEADER_BYTES + announced)
            fail("a complete record was held back");
    }
    return 0;
}
