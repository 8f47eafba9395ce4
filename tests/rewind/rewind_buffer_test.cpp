// The rewind buffer gives back exactly the snapshots pushed, newest first, keeps to its
// memory budget by dropping the oldest, and goes on correctly after pops.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lib/rewind/rewind_buffer.h"

namespace orv::rewind {
namespace {

using Snapshot = std::vector<uint8_t>;

// Snapshots like a program's save states: each a copy of the one before with some bytes
// changed, now and then of another length.
class Generator {
public:
    explicit Generator(std::size_t size, uint32_t seed = 1) : random_(seed), current_(size) {
        for (auto& byte : current_) byte = static_cast<uint8_t>(random_());
    }
    // `count` bytes changed at random places (some may land on the same place).
    Snapshot change(std::size_t count) {
        for (std::size_t i = 0; i < count && !current_.empty(); ++i)
            current_[random_() % current_.size()] = static_cast<uint8_t>(random_());
        return current_;
    }
    // A run of `count` bytes changed from `at` on (a picture drawn over).
    Snapshot change_run(std::size_t at, std::size_t count) {
        for (std::size_t i = at; i < at + count && i < current_.size(); ++i)
            current_[i] = static_cast<uint8_t>(current_[i] + 1 + random_() % 255);
        return current_;
    }
    Snapshot resize(std::size_t size) {
        const std::size_t old = current_.size();
        current_.resize(size);
        for (std::size_t i = old; i < size; ++i) current_[i] = static_cast<uint8_t>(random_());
        return current_;
    }

private:
    std::mt19937 random_;
    Snapshot current_;
};

// Pops everything, newest first.
std::vector<Snapshot> pop_all(RewindBuffer& buffer) {
    std::vector<Snapshot> popped;
    Snapshot s;
    while (buffer.pop(s)) popped.push_back(s);
    return popped;
}

std::vector<Snapshot> reversed(std::vector<Snapshot> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

TEST(RewindBuffer, GivesBackEverySnapshotNewestFirst) {
    Generator g(5000);
    std::vector<Snapshot> pushed;
    pushed.push_back(g.change(0));
    pushed.push_back(g.change(0));           // identical to the one before
    pushed.push_back(g.change(3));           // a few bytes
    pushed.push_back(g.change_run(0, 1));    // the first byte
    pushed.push_back(g.change_run(4999, 1)); // the last byte
    pushed.push_back(g.change(200));
    pushed.push_back(g.resize(6000)); // longer: new bytes at the end
    pushed.push_back(g.change(10));
    pushed.push_back(g.resize(1234)); // much shorter
    pushed.push_back(g.resize(0));    // empty
    pushed.push_back(g.resize(4000));
    pushed.push_back(g.change_run(100, 3000)); // nearly all changed
    pushed.push_back(g.change(0));
    for (int i = 0; i < 50; ++i) pushed.push_back(g.change(i % 7));

    RewindBuffer buffer;
    for (const Snapshot& s : pushed) buffer.push(s);
    EXPECT_EQ(buffer.size(), pushed.size());
    const std::vector<Snapshot> popped = pop_all(buffer);
    ASSERT_EQ(popped.size(), pushed.size());
    for (std::size_t i = 0; i < popped.size(); ++i)
        ASSERT_EQ(popped[i], pushed[pushed.size() - 1 - i]) << "pop " << i;
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_TRUE(buffer.empty());
}

TEST(RewindBuffer, PopOfAnEmptyBufferLeavesTheVectorAlone) {
    RewindBuffer buffer;
    Snapshot s = {1, 2, 3};
    EXPECT_FALSE(buffer.pop(s));
    EXPECT_EQ(s, (Snapshot{1, 2, 3}));
    buffer.push(Snapshot{9});
    EXPECT_TRUE(buffer.pop(s));
    EXPECT_EQ(s, Snapshot{9});
    EXPECT_FALSE(buffer.pop(s));
    EXPECT_EQ(s, Snapshot{9});
}

TEST(RewindBuffer, PushAfterPopsContinuesFromTheSnapshotReached) {
    Generator g(3000, 7);
    std::vector<Snapshot> expected;
    RewindBuffer buffer;
    for (int i = 0; i < 10; ++i) {
        expected.push_back(g.change(20));
        buffer.push(expected.back());
    }
    Snapshot s;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(buffer.pop(s));
        EXPECT_EQ(s, expected.back());
        expected.pop_back();
    }
    // The player takes over again from the state rewound to: new snapshots branch off it.
    for (int i = 0; i < 5; ++i) {
        expected.push_back(i == 2 ? g.resize(3500) : g.change(20));
        buffer.push(expected.back());
    }
    EXPECT_EQ(buffer.size(), expected.size());
    EXPECT_EQ(pop_all(buffer), reversed(expected));
}

// With a small budget and snapshots that change a lot, the oldest are dropped: the buffer
// never uses more than the budget and always gives back the newest it holds exactly.
TEST(RewindBuffer, BudgetDropsTheOldest) {
    struct Case {
        std::size_t budget;
        std::size_t snapshot_size;
        std::size_t changed;  // bytes changed per snapshot
        std::size_t min_held; // snapshots the buffer has room for at least
    };
    for (const Case c : {Case{64 << 10, 4000, 1500, 2}, Case{16 << 10, 4000, 40, 2},
                         Case{256 << 10, 20000, 20000, 2}, Case{512 << 10, 70000, 2000, 2},
                         // Only the newest fits: its delta would not.
                         Case{11 << 10, 6000, 6000, 1}}) {
        SCOPED_TRACE(testing::Message() << "budget " << c.budget << ", " << c.changed << " of "
                                        << c.snapshot_size << " changed");
        Generator g(c.snapshot_size, 3);
        RewindBuffer buffer(c.budget);
        std::vector<Snapshot> pushed;
        for (int i = 0; i < 300; ++i) {
            pushed.push_back(g.change_run((i * 977) % c.snapshot_size, c.changed));
            buffer.push(pushed.back());
            ASSERT_LE(buffer.bytes(), c.budget) << "after push " << i;
        }
        const std::size_t held = buffer.size();
        EXPECT_GE(held, c.min_held);
        EXPECT_LT(held, pushed.size()); // every case is too large for the whole sequence
        const std::vector<Snapshot> popped = pop_all(buffer);
        ASSERT_EQ(popped.size(), held);
        for (std::size_t i = 0; i < held; ++i)
            ASSERT_EQ(popped[i], pushed[pushed.size() - 1 - i]) << "pop " << i;
    }
}

// Snapshots that get shorter: each pop gives back a longer one, and the buffer still keeps
// to its budget (by dropping the oldest) while the newest come back exactly.
TEST(RewindBuffer, PopsOfLongerSnapshotsKeepToTheBudget) {
    const std::size_t budget = 48 << 10;
    Generator g(12000, 5);
    RewindBuffer buffer(budget);
    std::vector<Snapshot> pushed;
    for (std::size_t size = 12000; size >= 2000; size -= 250) {
        g.resize(size);
        pushed.push_back(g.change(30));
        buffer.push(pushed.back());
        ASSERT_LE(buffer.bytes(), budget);
    }
    ASSERT_GE(buffer.size(), 3u);
    Snapshot s;
    for (std::size_t i = 0; buffer.pop(s); ++i) {
        ASSERT_EQ(s, pushed[pushed.size() - 1 - i]) << "pop " << i;
        ASSERT_LE(buffer.bytes(), budget) << "after pop " << i;
    }
}

TEST(RewindBuffer, SnapshotLargerThanTheBudgetEmptiesIt) {
    RewindBuffer buffer(16 << 10);
    buffer.push(Snapshot(1000, 1));
    buffer.push(Snapshot(1000, 2));
    EXPECT_EQ(buffer.size(), 2u);
    buffer.push(Snapshot(20 << 10, 3));
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_LE(buffer.bytes(), buffer.budget());
    Snapshot s;
    EXPECT_FALSE(buffer.pop(s));
    // It takes snapshots again afterwards.
    buffer.push(Snapshot(1000, 4));
    ASSERT_TRUE(buffer.pop(s));
    EXPECT_EQ(s, Snapshot(1000, 4));
}

TEST(RewindBuffer, ClearForgetsEverythingAndFreesTheMemory) {
    Generator g(10000);
    RewindBuffer buffer;
    const std::size_t unused = buffer.bytes();
    for (int i = 0; i < 20; ++i) buffer.push(g.change(100));
    EXPECT_GT(buffer.bytes(), unused + 10000);
    buffer.clear();
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.bytes(), unused);
    Snapshot s;
    EXPECT_FALSE(buffer.pop(s));
    const Snapshot next = g.change(1);
    buffer.push(next);
    ASSERT_TRUE(buffer.pop(s));
    EXPECT_EQ(s, next);
}

// The simulator's case: 30 seconds at 60 frames a second of 70 KiB save states of a
// program that draws every frame (2 KiB changed) fit in the default 64 MiB.
TEST(RewindBuffer, ThirtySecondsOfDrawingFitInTheDefaultBudget) {
    Generator g(70 << 10, 11);
    RewindBuffer buffer;
    Snapshot first;
    for (int frame = 0; frame < 30 * 60; ++frame) {
        // Screen memory (1600 bytes) redrawn in part, and a few variables elsewhere.
        g.change_run(0x18C0 + (frame * 37) % 1000, 600);
        const Snapshot s = g.change(1400);
        if (frame == 0) first = s;
        buffer.push(s);
    }
    EXPECT_EQ(buffer.size(), 1800u);
    EXPECT_LE(buffer.bytes(), std::size_t{64} << 20);
    Snapshot s;
    for (int i = 0; i < 1800; ++i) ASSERT_TRUE(buffer.pop(s));
    EXPECT_EQ(s, first);
}

} // namespace
} // namespace orv::rewind
