// Encoding and cutting records.
#include "lib/link/link_record.h"

#include <algorithm>

namespace orv::link {

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t get_u32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

} // namespace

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

void RecordReader::append(const uint8_t* bytes, std::size_t count) {
    if (!malformed_) buffer_.insert(buffer_.end(), bytes, bytes + count);
}

std::optional<Record> RecordReader::next() {
    if (malformed_ || buffer_.size() < HEADER_BYTES) return std::nullopt;
    const uint32_t length = get_u32(&buffer_[12]);
    if (length > payload_max_) {
        malformed_ = true;
        buffer_.clear();
        return std::nullopt;
    }
    if (buffer_.size() < HEADER_BYTES + length) return std::nullopt;
    Record record{get_u32(&buffer_[0]), get_u32(&buffer_[4]), get_u32(&buffer_[8]), {}};
    record.payload.assign(buffer_.begin() + HEADER_BYTES, buffer_.begin() + HEADER_BYTES + length);
    buffer_.erase(buffer_.begin(), buffer_.begin() + HEADER_BYTES + length);
    return record;
}

} // namespace orv::link
