// Program files: the header test, loading, starting, resetting and closing.
#include <gtest/gtest.h>

#include "lib/testing/process.h"
#include "lib/testing/test_machine.h"

namespace orv {
namespace {

using test::TempDir;
using test::TestMachine;

// Counts the presentation resets and window invalidations that loading and closing ask of the
// host, and keeps the last value given for program commands, so the tests can check what the host
// is told.
class RecordingHost : public test::FixedHost {
public:
    int presentation_resets = 0;
    int invalidations = 0;
    bool commands_enabled = false;
    void reset_presentation() override { ++presentation_resets; }
    void set_program_commands_enabled(bool enabled) override { commands_enabled = enabled; }
    void invalidate_window() override { ++invalidations; }
};

// Each case writes one file and loads it into a fresh machine. The cases show that the first four
// bytes must match exactly, with letter case counting, and that the file must be at least 16 bytes
// long. A header with no code after it still loads.
TEST(Loader, HeaderTest) {
    TempDir dir;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        LoadResult expected;
    } cases[] = {
        {"any header bytes", test::program_bytes({0x40}), LoadResult::Loaded},
        {"exactly 16 bytes", test::program_bytes({}), LoadResult::Loaded},
        {"15 bytes", {'O', 'R', 'V', 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, LoadResult::NotValid},
        {"format byte",
         {'O', 'R', 'V', 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         LoadResult::NotValid},
        {"letters",
         {'o', 'R', 'V', 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         LoadResult::NotValid},
        {"empty", {}, LoadResult::NotValid},
    };
    for (const auto& c : cases) {
        test::write_file(dir / "p.orv", c.bytes);
        TestMachine t;
        EXPECT_EQ(load_program(t.m, (dir / "p.orv").string()), c.expected) << c.name;
        // The run flag follows the result: only a Loaded file leaves the machine running.
        EXPECT_EQ(t.m.running, c.expected == LoadResult::Loaded) << c.name;
    }
    TestMachine t;
    // A path that cannot be opened gives CannotOpen, not NotValid, so the two failures get
    // different messages.
    EXPECT_EQ(load_program(t.m, (dir / "missing.orv").string()), LoadResult::CannotOpen);
}

// Only the not-valid message changes with where the load came from, dialog or command line. A
// successful load gives an empty message, so the caller has nothing to show.
TEST(Loader, Messages) {
    EXPECT_EQ(load_message(LoadResult::CannotOpen, LoadOrigin::Dialog), "无法打开Morvane文件!");
    EXPECT_EQ(load_message(LoadResult::CannotOpen, LoadOrigin::CommandLine),
              "无法打开Morvane文件!");
    EXPECT_EQ(load_message(LoadResult::NotValid, LoadOrigin::Dialog), "不是有效的ORV文件!");
    EXPECT_EQ(load_message(LoadResult::NotValid, LoadOrigin::CommandLine),
              "不是有效的Morvane文件!");
    EXPECT_TRUE(load_message(LoadResult::Loaded, LoadOrigin::Dialog).empty());
}

// The bad file is rejected before anything is touched. After five steps of the good program, its
// pc, its stack index and its first code byte at offset 16 are the same as before the failed load.
TEST(Loader, AFailedLoadLeavesTheRunningProgramAlone) {
    TempDir dir;
    test::write_file(dir / "good.orv", test::program_bytes({0x01, 0x05, 0x3B, 0x10, 0, 0}));
    test::write_file(dir / "bad.orv", {'X'});
    TestMachine t;
    ASSERT_EQ(load_program(t.m, (dir / "good.orv").string()), LoadResult::Loaded);
    t.run(5);
    const uint32_t pc = t.m.pc;
    const uint8_t index = t.m.stack_index;
    EXPECT_EQ(load_program(t.m, (dir / "bad.orv").string()), LoadResult::NotValid);
    EXPECT_TRUE(t.m.running);
    EXPECT_EQ(t.m.pc, pc);
    EXPECT_EQ(t.m.stack_index, index);
    EXPECT_EQ(t.m.image[16], 0x01);
}

// A second load first closes the running program, which clears its open file slots, and then
// copies the new file over the old image without clearing it.
TEST(Loader, LoadingWhileRunningClosesFirstAndKeepsTheRestOfTheImage) {
    TempDir dir;
    std::vector<uint8_t> long_code(100, 0x00);
    test::write_file(dir / "long.orv", test::program_bytes(long_code));
    test::write_file(dir / "short.orv", test::program_bytes({0x40}));
    auto host = std::make_unique<RecordingHost>();
    TestMachine t;
    t.m.host = host.get();
    std::FILE* open_file = std::tmpfile();
    ASSERT_NE(open_file, nullptr);
    ASSERT_EQ(load_program(t.m, (dir / "long.orv").string()), LoadResult::Loaded);
    t.m.image[60] = 0xAB;
    t.m.files.slots[1] = open_file; // closed by the load that follows
    ASSERT_EQ(load_program(t.m, (dir / "short.orv").string()), LoadResult::Loaded);
    EXPECT_EQ(t.m.files.slots[1], nullptr);
    // 16 header bytes plus the one code byte of the short file give 17. Byte 60, from the longer
    // program, lies past that length and keeps its value.
    EXPECT_EQ(t.m.image_length, 17u);
    EXPECT_EQ(t.m.image[16], 0x40);
    EXPECT_EQ(t.m.image[60], 0xAB); // the image is not cleared
    EXPECT_TRUE(t.m.running);
    EXPECT_FALSE(t.m.paused);
    // Each successful load resets the presentation once, so two loads give two resets.
    EXPECT_EQ(host->presentation_resets, 2);
    EXPECT_TRUE(host->commands_enabled);
}

// A file longer than the image does not fail to load. image_length stops at IMAGE_SIZE, and the
// bytes past it are dropped.
TEST(Loader, AFileLongerThanTheImageLoadsItsFirstBytes) {
    TempDir dir;
    std::vector<uint8_t> code(IMAGE_SIZE + 1000, 0x44);
    test::write_file(dir / "huge.orv", test::program_bytes(code));
    TestMachine t;
    ASSERT_EQ(load_program(t.m, (dir / "huge.orv").string()), LoadResult::Loaded);
    EXPECT_EQ(t.m.image_length, IMAGE_SIZE);
    EXPECT_EQ(t.m.image[IMAGE_SIZE - 1], 0x44);
}

// The code stores 0x77 into the data area at 0x2000. A reset then starts over from the image: it
// clears that area again, clears the wait, delay and pause state, and sets pc back to 16, while
// screen memory keeps its byte.
TEST(Loader, ResetRestartsFromTheLoadedImage) {
    TestMachine t;
    // PUSH_BYTE 1; STORE-free loop writing the data area: INIT_DATA 0x2000, 1 byte; JUMP self
    t.start(std::vector<uint8_t>{0x41, 0x00, 0x20, 0x01, 0x00, 0x77, 0x3B, 0x16, 0x00, 0x00});
    t.m.memory[0x18C0] = 0xFF; // something on the screen
    t.run(4);
    EXPECT_EQ(t.m.memory[0x2000], 0x77);
    t.m.waiting_for_key = true;
    t.m.delay_count = 5;
    t.m.paused = true;
    reset_program(t.m);
    EXPECT_TRUE(t.m.running);
    EXPECT_FALSE(t.m.paused);
    EXPECT_FALSE(t.m.waiting_for_key);
    EXPECT_EQ(t.m.delay_count, 0u);
    EXPECT_EQ(t.m.pc, 16u);
    // The restart zeroes the data area, and no step has run since, so the 0x77 is gone.
    EXPECT_EQ(t.m.memory[0x2000], 0);
    EXPECT_EQ(t.m.memory[0x18C0], 0xFF);
}

// With no program loaded, a reset changes nothing: the machine stays stopped with pc 0.
TEST(Loader, ResetWithoutAProgramDoesNothingAndCloseEndsTheRun) {
    TestMachine t;
    reset_program(t.m);
    EXPECT_FALSE(t.m.running);
    EXPECT_EQ(t.m.pc, 0u);

    auto host = std::make_unique<RecordingHost>();
    t.m.host = host.get();
    t.start(std::vector<uint8_t>{0x40});
    // The check after this run shows that the one-byte program ends by itself.
    t.run();
    EXPECT_FALSE(t.m.running);
    close_program(t.m);
    EXPECT_FALSE(t.m.running);
    EXPECT_TRUE(t.m.paused);
    EXPECT_FALSE(host->commands_enabled);
    // Closing pauses the machine, turns the program commands off and invalidates the window
    // exactly once.
    EXPECT_EQ(host->invalidations, 1);
    reset_program(t.m); // an ended program can still be restarted
    EXPECT_TRUE(t.m.running);
    EXPECT_EQ(t.m.pc, 16u);
}

} // namespace
} // namespace orv
