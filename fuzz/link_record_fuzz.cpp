// Fuzz target: bytes arriving on the launcher link, cut into pieces. The first byte
// sets the piece length. Until the reader calls the stream malformed, the records it
// gives, encoded again, are exactly the bytes that came in, in order; no payload is
// longer than the limit.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = std::size_t(data[0] % 32) + 1;
    ++data;
    --size;

    orv::link::RecordReader reader(orv::link::LAUNCHER_PAYLOAD_MAX);
    std::vector<uint8_t> seen; // the records so far, encoded again
    for (std::size_t at = 0; at < size; at += piece) {
        reader.append(data + at, std::min(piece, size - at));
        while (auto record = reader.next()) {
            if (record->payload.size() > orv::link::LAUNCHER_PAYLOAD_MAX)
                fail("a payload over the limit was accepted");
            const auto bytes = orv::link::encode(*record);
            seen.insert(seen.end(), bytes.begin(), bytes.end());
        }
        if (reader.malformed()) break;
        if (seen.size() > at + std::min(piece, size - at)) fail("more bytes came out than went in");
    }
    if (!std::equal(seen.begin(), seen.end(), data)) fail("the records differ from the bytes");
    if (!reader.malformed() && size - seen.size() >= orv::link::HEADER_BYTES) {
        // What is left is an unfinished record: its header announces more than came.
        const std::size_t left = size - seen.size();
        const uint8_t* length = data + seen.size() + 12;
        const uint32_t announced = uint32_t(length[0]) | uint32_t(length[1]) << 8 |
                                   uint32_t(length[2]) << 16 | uint32_t(length[3]) << 24;
        if (announced <= orv::link::LAUNCHER_PAYLOAD_MAX &&
            left >= orv::link::HEADER_BYTES + announced)
            fail("a complete record was held back");
    }
    return 0;
}
