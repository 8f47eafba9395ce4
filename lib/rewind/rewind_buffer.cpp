// The rewind buffer: reverse deltas of snapshots in a ring of blocks.
#include "lib/rewind/rewind_buffer.h"

#include <algorithm>
#include <bit>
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
constexpr std::size_t MIN_BLOCK = std::size_t{4} << 10;
constexpr std::size_t MAX_BLOCK = std::size_t{1} << 20;

// The longest varint of a std::size_t.
constexpr std::size_t VARINT_MAX = 10;

uint8_t* put_varint(uint8_t* out, std::size_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<uint8_t>(value);
    return out;
}

// Room for `more` bytes after `used` in the delta buffer, whose size is its capacity
// (kept from push to push: growing it is the only time it is filled with zeros).
uint8_t* reserve(std::vector<uint8_t>& buffer, std::size_t used, std::size_t more) {
    if (buffer.size() < used + more) buffer.resize(std::max(used + more, buffer.size() * 2));
    return buffer.data() + used;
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

// Of the XOR of two 8-byte words loaded from memory: the number of equal bytes before
// the first that differs, and after the last that differs (x != 0).
int equal_before(uint64_t x) {
    return (std::endian::native == std::endian::little ? std::countr_zero(x)
                                                       : std::countl_zero(x)) /
           8;
}
int equal_after(uint64_t x) {
    return (std::endian::native == std::endian::little ? std::countl_zero(x)
                                                       : std::countr_zero(x)) /
           8;
}

// The first position from `from` on (below `end`) where a and b differ; `end` if none.
std::size_t first_difference(const uint8_t* a, const uint8_t* b, std::size_t from,
                             std::size_t end) {
    std::size_t i = from;
    for (; i + 8 <= end; i += 8) {
        const uint64_t x = load64(a + i) ^ load64(b + i);
        if (x != 0) return i + static_cast<std::size_t>(equal_before(x));
    }
    while (i < end && a[i] == b[i]) ++i;
    return i;
}

// The end of the literal run that starts at `from` (where a and b differ): after its last
// differing byte before 8 equal bytes in a row from a word boundary of the run (or the
// end). Shorter runs of equal bytes stay inside the literal: skipping them would save
// little, and looking at whole words keeps the scan fast.
std::size_t literal_end(const uint8_t* a, const uint8_t* b, std::size_t from, std::size_t end) {
    std::size_t stop = from + 1;
    std::size_t i = from;
    for (; i + 8 <= end; i += 8) {
        const uint64_t x = load64(a + i) ^ load64(b + i);
        if (x == 0) return stop;
        stop = i + 8 - static_cast<std::size_t>(equal_after(x));
    }
    for (; i < end; ++i)
        if (a[i] != b[i]) stop = i + 1;
    return stop;
}

// The delta that turns `newer` back into `older`, into the front of `out`; its length.
std::size_t make_delta(std::span<const uint8_t> older, std::span<const uint8_t> newer,
                       std::vector<uint8_t>& out) {
    std::size_t used = put_varint(reserve(out, 0, VARINT_MAX), older.size()) - out.data();
    const std::size_t common = std::min(older.size(), newer.size());
    std::size_t i = 0;
    while (i < common) {
        const std::size_t start = first_difference(older.data(), newer.data(), i, common);
        if (start == common) break;
        const std::size_t stop = literal_end(older.data(), newer.data(), start, common);
        uint8_t* p = reserve(out, used, 2 * VARINT_MAX + (stop - start));
        p = put_varint(p, start - i);
        p = put_varint(p, stop - start);
        for (std::size_t k = start; k < stop; ++k) *p++ = older[k] ^ newer[k];
        used = p - out.data();
        i = stop;
    }
    if (older.size() > common) {
        uint8_t* p = reserve(out, used, 2 * VARINT_MAX + (older.size() - common));
        p = put_varint(p, common - i);
        p = put_varint(p, older.size() - common);
        p = std::copy(older.begin() + static_cast<std::ptrdiff_t>(common), older.end(), p);
        used = p - out.data();
    }
    return used;
}

// Turns `snapshot` (the newer one) into the older one.
void apply_delta(const uint8_t* delta, std::size_t size, std::vector<uint8_t>& snapshot) {
    const uint8_t* p = delta;
    const uint8_t* const end = delta + size;
    const std::size_t older_size = get_varint(p);
    const std::size_t newer_size = snapshot.size();
    // reserve() takes exactly what is asked; resize() alone might take twice as much.
    snapshot.reserve(older_size);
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

    const std::size_t delta_size = make_delta(newest_, snapshot, delta_);
    const std::size_t entry = delta_size + 2 * LENGTH_BYTES;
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
        // Even the delta to the snapshot before does not fit: keep only the new one, or
        // nothing when the delta's buffer was what made it too large.
        std::vector<uint8_t>().swap(delta_);
        newest_.assign(snapshot.begin(), snapshot.end());
        count_ = 1;
        if (bytes() > budget_) clear();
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
    store_length(p, delta_size);
    std::memcpy(p + LENGTH_BYTES, delta_.data(), delta_size);
    store_length(p + LENGTH_BYTES + delta_size, delta_size);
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
    // An older snapshot longer than the newer one needs more room: the oldest make way.
    while (bytes() > budget_ && !blocks_.empty()) drop_oldest();
    return true;
}

} // namespace orv::rewind
