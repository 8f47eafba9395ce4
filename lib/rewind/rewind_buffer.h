// A bounded history of snapshots (byte strings, e.g. encoded save states), taken back
// newest first: the simulator pushes one every display frame and pops them while the
// player rewinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace orv::rewind {

// The newest snapshot is kept whole; every older one as a reverse delta against the
// next newer one (their XOR, with runs of zero bytes coded by length), in one ring of
// bytes. Popping the newest applies one delta to the current snapshot to get the one
// before. Snapshots of about the same bytes as the one before cost little: a snapshot
// of 70 KiB with 2 KiB changed takes a few KiB. Snapshots may differ in length.
//
// Not thread-safe: one thread pushes and pops.
class RewindBuffer {
public:
    explicit RewindBuffer(std::size_t budget_bytes = std::size_t{64} << 20);

    // The newest snapshot; the oldest are dropped while bytes() would exceed the budget.
    // A snapshot larger than the budget on its own leaves only itself.
    void push(std::span<const uint8_t> snapshot);
    // Removes the newest snapshot into `snapshot`; false (and snapshot left as it was)
    // when the buffer is empty.
    bool pop(std::vector<uint8_t>& snapshot);

    // Snapshots held.
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Memory used: the newest snapshot, the ring and the index of its deltas (what was
    // reserved, not only what is filled).
    std::size_t bytes() const;
    std::size_t budget() const { return budget_; }
    // Forgets every snapshot and frees the memory.
    void clear();

private:
    // A piece of the ring: deltas stored one after another, each as its length (4 bytes),
    // its bytes and its length again, so that both the oldest and the newest can be
    // taken off. Live deltas lie in [begin, end).
    struct Block {
        std::unique_ptr<uint8_t[]> data;
        std::size_t capacity = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    std::size_t block_size() const;
    std::size_t bytes_with(std::size_t newest_capacity, std::size_t new_block) const;
    void drop_oldest();

    std::size_t budget_;
    std::size_t count_ = 0;
    std::vector<uint8_t> newest_;
    std::deque<Block> blocks_;    // oldest first; only the last one is appended to
    std::size_t block_bytes_ = 0; // the capacities of blocks_
    std::vector<uint8_t> delta_;  // the delta being made, kept to avoid allocating
};

} // namespace orv::rewind
