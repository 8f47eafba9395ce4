// The rewind buffer: reverse deltas of snapshots in a ring of blocks.
#include "lib/rewind/rewind_buffer.h"

#include <algorithm>
#include <cstring>

namespace orv::rewind {

namespace {

// A delta, as made by make_delta(old, newer) and applied by apply_delta():
//   varint  the older snapshot's length
//   then, until that length is covered, pairs of
//     varint  count of bytes equal in both (XOR 0, skipped)
//     varint  count n of bytes that differ, then the n bytes older XOR newer
// Bytes of the older snapshot past the end of the newer one are XORed with 0 (so stored
// as they are); the result is cut to the older length.

constexpr std::size_t LENGTH_BYTES = 4; // a delta's length before and after it
// A run of equal bytes shorter than this stays inside a literal run: coding it
// separately would cost more than it saves.
constexpr std::size_t MIN_SKIP = 4;
constexpr std::size_t MIN_BLOCK = std::size_t{4} << 10;
constexpr std::size_t MAX_BLOCK = std::size_t{1} << 20;

void put_varint(std::vector<uint8_t>& out, std::size_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

std::size_t get_varint(const uint8_t*& p) {
    std::size_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const uint8_t byte = *p++;
        value |= std::size_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) return value;
    }
}

uint64_t load64(const uint8_t* p) {
    uint64_t value;
    std::memcpy(&value, p, 8);
    return value;
}

// The first position from `from` on (below `end`) where a and b differ; `end` if none.
std::size_t first_difference(const uint8_t* a, const uint8_t* b, std::size_t from,
                             std::size_t end) {
    std::size_t i = from;
    while (i + 8 <= end && load64(a + i) == load64(b + i)) i += 8;
    while (i < end && a[i] == b[i]) ++i;
    return i;
}

// The end of the literal run starting at `from`: the first run of at least MIN_SKIP
// equal bytes (or the end).
std::size_t literal_end(const uint8_t* a, const uint8_t* b, std::size_t from, std::size_t end) {
    std::size_t i = from;
    std::size_t equal = 0;
    while (i < end) {
        if (a[i] == b[i]) {
            if (++equal == MIN_SKIP) return i + 1 - MIN_SKIP;
        } else {
            equal = 0;
        }
        ++i;
    }
    return end - equal;
}

void make_delta(std::span<const uint8_t> older, std::span<const uint8_t> newer,
                std::vector<uint8_t>& out) {
    out.clear();
    put_varint(out, older.size());
    const std::size_t common = std::min(older.size(), newer.size());
    std::size_t i = 0;
    while (i < common) {
        const std::size_t start = first_difference(older.data(), newer.data(), i, common);
        if (start == common) break;
        const std::size_t stop = literal_end(older.data(), newer.data(), start, common);
        put_varint(out, start - i);
        put_varint(out, stop - start);
        for (std::size_t k = start; k < stop; ++k) out.push_back(older[k] ^ newer[k]);
        i = stop;
    }
    if (older.size() > common) {
        put_varint(out, common - i);
        put_varint(out, older.size() - common);
        out.insert(out.end(), older.begin() + static_cast<std::ptrdiff_t>(common), older.end());
    }
}

// Turns `snapshot` (the newer one) into the older one.
void apply_delta(const uint8_t* delta, std::size_t size, std::vector<uint8_t>& snapshot) {
    const uint8_t* p = delta;
    const uint8_t* const end = delta + size;
    const std::size_t older_size = get_varint(p);
    const std::size_t newer_size = snapshot.size();
    snapshot.resize(older_size);
    // Bytes past the newer length are XORed with 0: clear what resize kept.
    if (older_size > newer_size)
        std::fill(snapshot.begin() + static_cast<std::ptrdiff_t>(newer_size), snapshot.end(), 0);
    std::size_t position = 0;
    while (p < end) {
        position += get_varint(p);
        const std::size_t count = get_varint(p);
        uint8_t* target = snapshot.data() + position;
        for (std::size_t k = 0; k < count; ++k) target[k] ^= p[k];
        p += count;
        position += count;
    }
}

void store_length(uint8_t* p, std::size_t length) {
    const auto value = static_cast<uint32_t>(length);
    std::memcpy(p, &value, LENGTH_BYTES);
}

std::size_t load_length(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, LENGTH_BYTES);
    return value;
}

} // namespace

RewindBuffer::RewindBuffer(std::size_t budget_bytes) : budget_(budget_bytes) {}

std::size_t RewindBuffer::block_size() const {
    return std::clamp(budget_ / 64, MIN_BLOCK, MAX_BLOCK);
}

std::size_t RewindBuffer::bytes_with(std::size_t newest_capacity, std::size_t new_block) const {
    return sizeof(*this) + newest_capacity + delta_.capacity() + block_bytes_ + new_block +
           (blocks_.size() + (new_block ? 1 : 0)) * sizeof(Block);
}

std::size_t RewindBuffer::bytes() const { return bytes_with(newest_.capacity(), 0); }

void RewindBuffer::clear() {
    count_ = 0;
    // Assigning {} would keep the capacity: swap with empty vectors to free it.
    std::vector<uint8_t>().swap(newest_);
    std::vector<uint8_t>().swap(delta_);
    blocks_.clear();
    block_bytes_ = 0;
}

void RewindBuffer::drop_oldest() {
    Block& first = blocks_.front();
    const std::size_t size = load_length(first.data.get() + first.begin);
    first.begin += 2 * LENGTH_BYTES + size;
    --count_;
    if (first.begin == first.end) {
        block_bytes_ -= first.capacity;
        blocks_.pop_front();
    }
}

void RewindBuffer::push(std::span<const uint8_t> snapshot) {
    const std::size_t newest_capacity = std::max(newest_.capacity(), snapshot.size());
    if (count_ == 0 || bytes_with(newest_capacity, 0) > budget_) {
        // Nothing to keep a delta against, or no room even for the snapshot alone.
        clear();
        if (bytes_with(snapshot.size(), 0) > budget_) return;
        newest_.assign(snapshot.begin(), snapshot.end());
        count_ = 1;
        return;
    }

    make_delta(newest_, snapshot, delta_);
    const std::size_t entry = delta_.size() + 2 * LENGTH_BYTES;
    // Room for the delta: the rest of the last block, or a new block.
    const auto new_block_needed = [&] {
        return blocks_.empty() || blocks_.back().capacity - blocks_.back().end < entry
                   ? std::max(block_size(), entry)
                   : std::size_t{0};
    };
    std::size_t new_block = new_block_needed();
    while (blocks_.size() && bytes_with(newest_capacity, new_block) > budget_) {
        drop_oldest();
        new_block = new_block_needed();
    }
    if (bytes_with(newest_capacity, new_block) > budget_) {
        // Even the delta to the snapshot before does not fit: keep only the new one.
        newest_.assign(snapshot.begin(), snapshot.end());
        count_ = 1;
        return;
    }
    if (new_block) {
        Block block;
        block.data = std::make_unique_for_overwrite<uint8_t[]>(new_block);
        block.capacity = new_block;
        blocks_.push_back(std::move(block));
        block_bytes_ += new_block;
    }
    Block& last = blocks_.back();
    uint8_t* p = last.data.get() + last.end;
    store_length(p, delta_.size());
    std::memcpy(p + LENGTH_BYTES, delta_.data(), delta_.size());
    store_length(p + LENGTH_BYTES + delta_.size(), delta_.size());
    last.end += entry;
    newest_.assign(snapshot.begin(), snapshot.end());
    ++count_;
}

bool RewindBuffer::pop(std::vector<uint8_t>& snapshot) {
    if (count_ == 0) return false;
    snapshot.assign(newest_.begin(), newest_.end());
    --count_;
    if (count_ == 0) return true;
    Block& last = blocks_.back();
    const std::size_t size = load_length(last.data.get() + last.end - LENGTH_BYTES);
    const std::size_t start = last.end - LENGTH_BYTES - size;
    apply_delta(last.data.get() + start, size, newest_);
    last.end = start - LENGTH_BYTES;
    if (last.begin == last.end) {
        block_bytes_ -= last.capacity;
        blocks_.pop_back();
    }
    return true;
}

} // namespace orv::rewind
