// Encoding and cutting records.
#include "lib/link/link_record.h"

#include <algorithm>

namespace orv::link {

namespace {

// The floor of every reader's capacity: a reader built with the launcher's limit of 64 gets 64 KiB
// rather than 80 bytes, so it can take large reads.
constexpr std::size_t kMinimumCapacity = 64 * 1024;

// Writes the least significant byte first, which is the order that get_u32 reads back. Together
// they give the header's little-endian layout.
void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t get_u32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

} // namespace

// The 16-byte header holds message, wparam, lparam and the payload length, in that order. The
// length is cast to u32, then the payload bytes follow.
std::vector<uint8_t> encode(const Record& record) {
    std::vector<uint8_t> out;
    out.reserve(HEADER_BYTES + record.payload.size());
    put_u32(out, record.message);
    put_u32(out, record.wparam);
    put_u32(out, record.lparam);
    put_u32(out, static_cast<uint32_t>(record.payload.size()));
    out.insert(out.end(), record.payload.begin(), record.payload.end());
    return out;
}

// For example, a payload_max of 0x6000 gives max(65536, 16 + 24576) = 65536. That is always room
// for one record of the longest payload.
RecordReader::RecordReader(uint32_t payload_max)
    : payload_max_(payload_max),
      capacity_(std::max<std::size_t>(kMinimumCapacity, HEADER_BYTES + std::size_t{payload_max})) {}

void RecordReader::append(const uint8_t* bytes, std::size_t count) {
    if (malformed_) return;
    // An overrun marks the reader malformed for good: every later append and next returns at once,
    // and room() reports 0.
    if (count > room()) {
        malformed_ = true;
        buffer_.clear();
        taken_ = 0;
        return;
    }
    // The records taken so far leave the front only now, and what moves is less than
    // the capacity; a caller that takes every complete record moves less than one.
    if (taken_ == buffer_.size()) {
        buffer_.clear();
    } else if (taken_ != 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(taken_));
    }
    // Offsets now count from the new front of buffer_.
    taken_ = 0;
    buffer_.insert(buffer_.end(), bytes, bytes + count);
}

std::optional<Record> RecordReader::next() {
    // The length cannot be read until the whole 16-byte header is here.
    if (malformed_ || buffered() < HEADER_BYTES) return std::nullopt;
    const uint8_t* at = buffer_.data() + taken_;
    const uint32_t length = get_u32(at + 12);
    // The limit is checked before waiting for the payload. A header that announces too much is
    // rejected at once, instead of waiting for bytes that would never fit in the capacity.
    if (length > payload_max_) {
        malformed_ = true;
        buffer_.clear();
        taken_ = 0;
        return std::nullopt;
    }
    // For example, a length of 10 needs 26 buffered bytes. With fewer, taken_ stays where it is,
    // so the next call reads the same header again.
    if (buffered() < HEADER_BYTES + length) return std::nullopt;
    Record record{get_u32(at), get_u32(at + 4), get_u32(at + 8), {}};
    record.payload.assign(at + HEADER_BYTES, at + HEADER_BYTES + length);
    // The bytes taken stay in buffer_ until the next append removes them.
    taken_ += HEADER_BYTES + length;
    return record;
}

} // namespace orv::link
