// The web page's host loop, key table, virtual clock and packs, without a browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "apps/web/page_files.h"
#include "apps/web/page_loop.h"
#include "apps/web/page_run.h"
#include "lib/headless/headless_host.h"
#include "lib/headless/run_loop.h"
#include "lib/pack/pack_reader.h"
#include "lib/pack/pack_writer.h"
#include "lib/testing/test_machine.h"
#include "vm/key_map.h"

namespace orv::web {
namespace {

namespace fs = std::filesystem;
using test::Code;
using test::TestMachine;

constexpr uint8_t WAIT_KEY = 0x81;
constexpr uint8_t DELAY = 0x87;
constexpr uint64_t MS = PAGE_COUNTS_PER_SECOND / 1000;
// Animation frames of a 60 Hz display.
constexpr uint64_t ANIMATION_FRAME = PAGE_COUNTS_PER_SECOND / 60;

TEST(KeyStateTable, TapIsReadOnceAndHeldKeysStay) {
    KeyStateTable keys;
    keys.press(vk::ENTER);
    keys.release(vk::ENTER); // a tap between two frames
    keys.press(vk::LEFT);
    EXPECT_TRUE(keys.any());
    const auto first = keys.read();
    EXPECT_EQ(first[vk::ENTER], KEY_HELD);
    EXPECT_EQ(first[vk::LEFT], KEY_HELD);
    const auto second = keys.read();
    EXPECT_EQ(second[vk::ENTER], 0);
    EXPECT_EQ(second[vk::LEFT], KEY_HELD);
    keys.release_all();
    EXPECT_FALSE(keys.any());
    EXPECT_EQ(keys.read()[vk::LEFT], 0);
}

// A page machine on a browser clock that the test moves.
struct PageFixture {
    TestMachine t;
    PageHost host;
    uint64_t wall = 5 * PAGE_COUNTS_PER_SECOND;
    PageLoop loop{t.m, host, [this] { return wall; }};

    void start(const Code& code) {
        t.m.host = &host;
        t.start(code);
        loop.Start();
    }
};

TEST(PageLoop, DelayTakesItsTicksBetweenAnimationFrames) {
    // Delay 1000 ms (256 ticks), then end. One tick per animation frame would make it
    // last over four seconds; every tick that fell due in between is taken instead.
    PageFixture page;
    page.start(Code().push(1000).sys(DELAY).op(Opcode::EXIT));
    const uint64_t begin = page.wall;
    SliceResult result = SliceResult::Busy;
    for (int frame = 0; frame < 600 && page.t.m.running; ++frame) {
        page.wall += ANIMATION_FRAME;
        result = page.loop.RunSlice(10 * MS);
    }
    EXPECT_EQ(result, SliceResult::NoProgram);
    const uint64_t took = page.wall - begin;
    EXPECT_GE(took, 1000 * MS);
    EXPECT_LE(took, 1000 * MS + 2 * ANIMATION_FRAME);
    // Display frames went on during the delay, one per 1/60 s.
    EXPECT_GE(page.host.frames(), 59u);
    EXPECT_LE(page.host.frames(), 62u);
}

TEST(PageLoop, KeyWaitIdlesUntilAKeyEvent) {
    PageFixture page;
    page.start(Code().sys(WAIT_KEY).op(Opcode::EXIT));
    // The frame after the one the wait began in shows its screen; then the page idles.
    SliceResult result = SliceResult::Busy;
    for (int frame = 0; frame < 3 && result == SliceResult::Busy; ++frame) {
        page.wall += ANIMATION_FRAME;
        result = page.loop.RunSlice(10 * MS);
    }
    EXPECT_EQ(result, SliceResult::WaitingForEvent);
    EXPECT_TRUE(page.t.m.waiting_for_key);
    // The screen the wait began with was presented before the page went idle.
    EXPECT_GE(page.host.frames(), 1u);
    const uint64_t steps = page.loop.steps();
    uint64_t frames = page.host.frames();
    // Called long after with no key event, it takes one display frame (and its idle
    // step), not the 600 frames that went by.
    page.wall += 10 * PAGE_COUNTS_PER_SECOND;
    EXPECT_EQ(page.loop.RunSlice(10 * MS), SliceResult::WaitingForEvent);
    EXPECT_LE(page.loop.steps(), steps + 1);
    EXPECT_LE(page.host.frames(), frames + 1);

    frames = page.host.frames();
    // A tap: pressed and released before the next animation frame, still delivered.
    page.host.keyboard().press(vk::ENTER);
    page.host.keyboard().release(vk::ENTER);
    page.wall += ANIMATION_FRAME;
    EXPECT_EQ(page.loop.RunSlice(10 * MS), SliceResult::NoProgram);
    EXPECT_FALSE(page.t.m.running);
    EXPECT_GT(page.host.frames(), frames);
    EXPECT_TRUE(page.host.take_ended());
}

TEST(PageLoop, HeldKeyKeepsTheLoopBusy) {
    // While a key is held its release must still be seen, so the page keeps running
    // frames; a key still pending is taken by the next step.
    PageFixture page;
    page.start(Code().sys(WAIT_KEY).sys(WAIT_KEY).op(Opcode::EXIT));
    page.host.keyboard().press(vk::LEFT);
    page.wall += ANIMATION_FRAME;
    EXPECT_EQ(page.loop.RunSlice(10 * MS), SliceResult::Busy);
    EXPECT_TRUE(page.t.m.running);
    page.host.keyboard().release(vk::LEFT);
    page.wall += ANIMATION_FRAME;
    EXPECT_EQ(page.loop.RunSlice(10 * MS), SliceResult::Busy);
    page.wall += ANIMATION_FRAME;
    EXPECT_EQ(page.loop.RunSlice(10 * MS), SliceResult::WaitingForEvent);
}

// Waits for keys, keeps the last at 0x2000 and counts them at 0x2004, with a short
// delay after each, forever.
Code counting_program() {
    Code code;
    const uint32_t loop = code.here();
    code.push(0x2000).sys(WAIT_KEY).op(Opcode::STORE);
    code.push(0x2004).op(Opcode::PRE_INC);
    code.push(30).sys(DELAY);
    code.op(Opcode::JUMP).u24(loop);
    return code;
}

TEST(VirtualRun, PiecesMatchOneRunWithAKeyScript) {
    const Code code = counting_program();
    constexpr uint32_t IPS = 200'000;

    // The page: runs of 100 ms, Enter pressed after the run to 500 and released after
    // the run to 600, Down pressed and released between the same two runs (at 800).
    TestMachine page;
    VirtualRun run(page.m, IPS);
    page.start(code);
    run.Start();
    for (uint64_t ms = 100; ms <= 1200; ms += 100) {
        // With no key held a wait stops the run early; the keys pressed next are
        // still held from ms.
        const run::RunOutcome outcome = run.RunUntil(ms);
        EXPECT_TRUE(outcome == run::RunOutcome::TimeLimit ||
                    outcome == run::RunOutcome::WaitingForKey);
        if (ms == 500) run.Press(vk::ENTER);
        if (ms == 600) run.Release(vk::ENTER);
        if (ms == 800) {
            run.Press(vk::DOWN);
            run.Release(vk::DOWN);
        }
    }

    // orvrun: the same keys by script, one run to 1200 ms.
    TestMachine whole;
    run::HeadlessHost host(IPS);
    whole.m.host = &host;
    host.set_key_script({{vk::ENTER, 500, 100}, {vk::DOWN, 800, run::DEFAULT_HOLD_MS}});
    whole.start(code);
    run::RunControl control;
    control.max_counts = 1200ull * IPS / 1000;
    const run::RunReport report = run::run_host_loop(whole.m, host, control);

    EXPECT_EQ(read32(page.m, 0x2004), 2u); // both keys arrived
    EXPECT_EQ(run.steps(), report.steps);
    EXPECT_EQ(run.host().time_stamp(), host.time_stamp());
    EXPECT_EQ(page.m.memory, whole.m.memory);
}

// ---- packs --------------------------------------------------------------------------

struct Folder {
    fs::path path =
        fs::temp_directory_path() /
        ("web_host_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

void write_text(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PagePacks, InstallKeepsOrReplacesExistingFiles) {
    Folder work;
    write_text(work / "in/score.dat", "packed score");
    write_text(work / "in/game.orv", "program");
    ASSERT_TRUE(pack::write_pack(work / "game.pac", {{work / "in/score.dat", "OrvoData/score.dat"},
                                                     {work / "in/game.orv", "ORVO/game.orv"}})
                    .ok);
    const std::string root = work / "root/";
    fs::create_directories(root);

    InstallResult first = install_pack(work / "game.pac", root, true);
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.written, 2u);
    EXPECT_EQ(read_text(root + "OrvoData/score.dat"), "packed score");

    // A saved score survives a reload of an exported page.
    write_text(root + "OrvoData/score.dat", "saved score");
    InstallResult again = install_pack(work / "game.pac", root, true);
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(again.written, 0u);
    EXPECT_EQ(again.kept, 2u);
    EXPECT_EQ(read_text(root + "OrvoData/score.dat"), "saved score");

    // A pack the user opens replaces them.
    EXPECT_EQ(install_pack(work / "game.pac", root, false).error, "");
    EXPECT_EQ(read_text(root + "OrvoData/score.dat"), "packed score");
}

TEST(PagePacks, RefusedPacksWriteNothing) {
    Folder work;
    write_text(work / "in/a", "a");
    ASSERT_TRUE(pack::write_pack(work / "climbs.pac",
                                 {{work / "in/a", "ok.dat"}, {work / "in/a", "../outside.dat"}})
                    .ok);
    write_text(work / "cut.pac", read_text(work / "climbs.pac").substr(0, 40));
    const std::string root = work / "root/";
    fs::create_directories(root);
    for (const char* pack : {"climbs.pac", "cut.pac", "in/a"}) {
        SCOPED_TRACE(pack);
        EXPECT_NE(install_pack(work / pack, root, true).error, "");
        EXPECT_TRUE(fs::is_empty(root));
    }
    EXPECT_FALSE(fs::exists(work / "outside.dat"));
}

TEST(PagePacks, RootPackHoldsEveryFileByItsPath) {
    Folder work;
    const std::string root = work / "root/";
    write_text(root + "b.dat", "bb");
    write_text(root + "ORVO/a.orv", "aaa");
    write_text(root + std::string(61, 'x'), "too long a name for a pack");
    const RootPackResult packed = write_root_pack(root, work / "out.pac");
    ASSERT_EQ(packed.error, "");
    EXPECT_EQ(packed.packed, 2u);
    ASSERT_EQ(packed.left_out.size(), 1u);

    const pack::PackIndex index = pack::read_pack_index(work / "out.pac");
    ASSERT_TRUE(index.complete);
    ASSERT_EQ(index.entries.size(), 2u);
    EXPECT_EQ(index.entries[0].device_path, "ORVO/a.orv");
    EXPECT_EQ(index.entries[1].device_path, "b.dat");
    EXPECT_EQ(index.entries[0].length, 3u);

    // What is packed installs back to the same files.
    const std::string copy = work / "copy/";
    fs::create_directories(copy);
    EXPECT_EQ(install_pack(work / "out.pac", copy, false).error, "");
    EXPECT_EQ(read_text(copy + "ORVO/a.orv"), "aaa");
    EXPECT_EQ(read_text(copy + "b.dat"), "bb");
}

} // namespace
} // namespace orv::web
