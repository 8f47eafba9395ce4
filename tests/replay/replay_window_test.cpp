// A session recorded in the simulator's window on a private X server: pelliard --record
// on a program with delays, key waits, the clock and random numbers, keys typed with
// xdotool, the program ended with Esc and the window closed with Alt+F4. The runner then
// replays the recording: it checks every frame's screen itself and ends with status 0,
// its memory dump is the memory of the recording's final state, and its screenshot shows
// that state's screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/replay/recording_file.h"
#include "lib/state/state.h"
#include "lib/testing/png_image.h"
#include "lib/testing/process.h"
#include "tests/pelliard_smoke/x_session.h"
#include "vm/loader.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWindowWidth = 435;
constexpr int kWindowHeight = 585;
// A point of the device picture that is no key: typed keys go to the window under it.
const QPoint kRestingPoint(217, 380);
constexpr milliseconds kStartTimeout(60000);
constexpr milliseconds kStepTimeout(30000);

TEST(RecordedWindowSession, ReplaysInTheRunnerWithTheRecordedScreensAndMemory) {
    TempDir dir;
    // pelliard keeps its font and settings beside itself: a copy makes them this test's,
    // and its folder the machine's root.
    for (const char* name : {"pelliard", "mrvsim.dat"})
        fs::copy_file(fs::path(ORV_BIN_DIR) / name, dir / name);
    const VirtualDisplay display(1024, 768, dir / "xvfb.log", kStepTimeout);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start: " << read_text(dir / "xvfb.log");
    std::string leak_options = "suppressions=" ORV_LSAN_SUPPRESSIONS;
    if (const char* given = std::getenv("LSAN_OPTIONS"); given && *given)
        leak_options = std::string(given) + ":" + leak_options;
    const Environment environment =
        environment_for_display(display.name(), {"LSAN_OPTIONS=" + leak_options});

    const fs::path recording_path = dir / "session.orvrec";
    ChildProcess pelliard({(dir / "pelliard").string(), "--record", recording_path.string(),
                           ORV_TEST_PROGRAMS "/typed.orv"},
                          environment, dir / "pelliard.log");
    ASSERT_TRUE(pelliard.started());
    std::optional<WindowInfo> window;
    for (const Clock::time_point deadline = Clock::now() + kStartTimeout;
         !window && Clock::now() < deadline && !pelliard.WaitForExit(milliseconds(0));) {
        for (const WindowInfo& w : visible_windows(environment, WindowField::Name, "^Pelliard$"))
            if (w.geometry.size() == QSize(kWindowWidth, kWindowHeight)) window = w;
        if (!window) std::this_thread::sleep_for(milliseconds(100));
    }
    ASSERT_TRUE(window) << "no device window: " << read_text(dir / "pelliard.log");

    const QPoint at = window->geometry.topLeft() + kRestingPoint;
    const auto xdotool = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(),
                         {"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y())});
        const ToolResult result = run_tool(arguments, environment, milliseconds(20000));
        return result.finished && result.status == 0;
    };
    // Each key after the program's delay, so that every one reaches a key wait.
    for (const char* key : {"a", "Up", "b", "Escape"}) {
        std::this_thread::sleep_for(milliseconds(600));
        ASSERT_TRUE(xdotool({"keydown", key, "sleep", "0.1", "keyup", key})) << key;
    }
    // Esc ends the program, and the recording with it.
    for (const Clock::time_point deadline = Clock::now() + kStepTimeout;
         !fs::exists(recording_path) && Clock::now() < deadline;)
        std::this_thread::sleep_for(milliseconds(100));
    ASSERT_TRUE(fs::exists(recording_path)) << read_text(dir / "pelliard.log");
    ASSERT_TRUE(xdotool({"key", "alt+F4"}));
    ASSERT_TRUE(pelliard.WaitForExit(kStepTimeout)) << "pelliard did not end after Alt+F4";
    EXPECT_EQ(pelliard.exit_status(), 0) << pelliard.Ending() << "\n"
                                         << read_text(dir / "pelliard.log");
    EXPECT_NE(read_text(dir / "pelliard.log").find("pelliard: recorded "), std::string::npos);

    const fs::path memory_path = dir / "memory.bin", shot_path = dir / "shot.png";
    const ProcessResult replayed = run_process(
        ORV_BIN_DIR "/orvrun", {"--replay", recording_path.string(), "--dump-memory",
                                memory_path.string(), "--screenshot", shot_path.string()});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_NE(replayed.err.find("the screens and the final machine match the recording"),
              std::string::npos)
        << replayed.err;

    // The recording's final state in a machine of its own.
    std::string error;
    const std::optional<replay::Recording> recording =
        replay::read_recording(recording_path.string(), error);
    ASSERT_TRUE(recording) << error;
    auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    ASSERT_EQ(load_program(m, recording->program.data(), recording->program.size()),
              LoadResult::Loaded);
    state::HostClock clock;
    std::vector<std::string> notes;
    ASSERT_TRUE(state::decode_state(recording->final_state, m, clock, error, notes)) << error;
    EXPECT_FALSE(m.running) << "the program did not end in the recording";
    // Row 5 of the screen counts the keys the program received: all four were recorded.
    EXPECT_EQ(m.memory[SCREEN_MEMORY + 100], 4);

    const std::vector<uint8_t> dumped = read_file(memory_path);
    ASSERT_EQ(dumped.size(), m.memory.size());
    EXPECT_TRUE(std::equal(dumped.begin(), dumped.end(), m.memory.begin()));

    const std::optional<PngImage> shot = read_png(shot_path.string());
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 160u);
    ASSERT_EQ(shot->height, 80u);
    int differing = 0;
    for (unsigned y = 0; y < 80; ++y)
        for (unsigned x = 0; x < 160; ++x) {
            const bool lit = m.memory[SCREEN_MEMORY + y * 20 + x / 8] & (0x80 >> (x % 8));
            differing += shot->lit(x, y) != lit;
        }
    EXPECT_EQ(differing, 0) << "pixels of the runner's screenshot differ from the final state";
}

} // namespace
} // namespace orv::test
