// Sessions recorded in the simulator's window on a private X server, on a program with
// delays, key waits, the clock and random numbers, with keys typed with xdotool: one
// with --record from the start to the program's end, one started and stopped with Home
// while the program runs. The runner then replays each recording: it checks every
// frame's screen itself and ends with status 0, its memory dump is the memory of the
// recording's final state, and its screenshot shows that state's screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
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

// The recording's final state in a machine of its own.
std::unique_ptr<Machine> final_machine(const replay::Recording& recording) {
    auto machine = std::make_unique<Machine>();
    EXPECT_EQ(load_program(*machine, recording.program.data(), recording.program.size()),
              LoadResult::Loaded);
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    EXPECT_TRUE(state::decode_state(recording.final_state, *machine, clock, error, notes)) << error;
    return machine;
}

class RecordedWindowSession : public testing::Test {
protected:
    void SetUp() override {
        // pelliard keeps its font and settings beside itself: a copy makes them this
        // test's, and its folder the machine's root.
        for (const char* name : {"pelliard", "mrvsim.dat"})
            fs::copy_file(fs::path(ORV_BIN_DIR) / name, dir_ / name);
        display_.emplace(1024, 768, dir_ / "xvfb.log", kStepTimeout);
        ASSERT_FALSE(display_->name().empty())
            << "Xvfb did not start: " << read_text(dir_ / "xvfb.log");
        std::string leak_options = "suppressions=" ORV_LSAN_SUPPRESSIONS;
        if (const char* given = std::getenv("LSAN_OPTIONS"); given && *given)
            leak_options = std::string(given) + ":" + leak_options;
        environment_ = environment_for_display(
            display_->name(),
            {"LSAN_OPTIONS=" + leak_options, "XDG_PICTURES_DIR=" + (dir_ / "pictures").string()});
    }

    // Starts pelliard with the arguments and waits for its device window.
    void Start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), (dir_ / "pelliard").string());
        pelliard_.emplace(arguments, environment_, dir_ / "pelliard.log");
        ASSERT_TRUE(pelliard_->started());
        std::optional<WindowInfo> window;
        for (const Clock::time_point deadline = Clock::now() + kStartTimeout;
             !window && Clock::now() < deadline && !pelliard_->WaitForExit(milliseconds(0));) {
            for (const WindowInfo& w :
                 visible_windows(environment_, WindowField::Name, "^Pelliard$"))
                if (w.geometry.size() == QSize(kWindowWidth, kWindowHeight)) window = w;
            if (!window) std::this_thread::sleep_for(milliseconds(100));
        }
        ASSERT_TRUE(window) << "no device window: " << Log();
        at_ = window->geometry.topLeft() + kRestingPoint;
    }

    // xdotool with the pointer on the window first (without a window manager the
    // keyboard follows the pointer).
    bool Xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"xdotool", "mousemove", std::to_string(at_.x()),
                                             std::to_string(at_.y())});
        const ToolResult result = run_tool(arguments, environment_, milliseconds(20000));
        return result.finished && result.status == 0;
    }

    // Each key after the program's delay, so that every one reaches a key wait.
    void Type(std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            std::this_thread::sleep_for(milliseconds(600));
            ASSERT_TRUE(Xdotool({"keydown", key, "sleep", "0.1", "keyup", key})) << key;
        }
    }

    // Alt+F4, and pelliard ends with status 0.
    void Close() {
        ASSERT_TRUE(Xdotool({"key", "alt+F4"}));
        ASSERT_TRUE(pelliard_->WaitForExit(kStepTimeout)) << "pelliard did not end after Alt+F4";
        EXPECT_EQ(pelliard_->exit_status(), 0) << pelliard_->Ending() << "\n" << Log();
    }

    // orvrun --replay with a memory dump and a screenshot: status 0 and the end line;
    // the dump is the memory of the recording's final state and the screenshot its
    // screen. Returns that final machine.
    std::unique_ptr<Machine> ReplayMatches(const fs::path& recording_path) {
        const fs::path memory_path = dir_ / "memory.bin", shot_path = dir_ / "shot.png";
        const ProcessResult replayed = run_process(
            ORV_BIN_DIR "/orvrun", {"--replay", recording_path.string(), "--dump-memory",
                                    memory_path.string(), "--screenshot", shot_path.string()});
        EXPECT_EQ(replayed.status, 0) << replayed.err;
        EXPECT_NE(replayed.err.find("the screens and the final machine match the recording"),
                  std::string::npos)
            << replayed.err;

        std::string error;
        const std::optional<replay::Recording> recording =
            replay::read_recording(recording_path.string(), error);
        if (!recording) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        std::unique_ptr<Machine> m = final_machine(*recording);
        const std::vector<uint8_t> dumped = read_file(memory_path);
        EXPECT_EQ(dumped.size(), m->memory.size());
        EXPECT_TRUE(dumped.size() == m->memory.size() &&
                    std::equal(dumped.begin(), dumped.end(), m->memory.begin()));
        const std::optional<PngImage> shot = read_png(shot_path.string());
        EXPECT_TRUE(shot && shot->width == 160 && shot->height == 80);
        if (shot && shot->width == 160 && shot->height == 80) {
            int differing = 0;
            for (unsigned y = 0; y < 80; ++y)
                for (unsigned x = 0; x < 160; ++x) {
                    const bool lit = m->memory[SCREEN_MEMORY + y * 20 + x / 8] & (0x80 >> (x % 8));
                    differing += shot->lit(x, y) != lit;
                }
            EXPECT_EQ(differing, 0) << "pixels of the screenshot differ from the final state";
        }
        return m;
    }

    std::string Log() const { return read_text(dir_ / "pelliard.log"); }

    TempDir dir_;
    // Destroyed in reverse order: pelliard before its X server, both before dir_.
    std::optional<VirtualDisplay> display_;
    Environment environment_;
    std::optional<ChildProcess> pelliard_;
    QPoint at_;
};

// --record from the program's start; the program ends with Esc, which writes the file.
TEST_F(RecordedWindowSession, RecordedFromTheStartReplaysInTheRunner) {
    const fs::path recording_path = dir_ / "session.orvrec";
    ASSERT_NO_FATAL_FAILURE(
        Start({"--record", recording_path.string(), ORV_TEST_PROGRAMS "/typed.orv"}));
    ASSERT_NO_FATAL_FAILURE(Type({"a", "Up", "b", "Escape"}));
    for (const Clock::time_point deadline = Clock::now() + kStepTimeout;
         !fs::exists(recording_path) && Clock::now() < deadline;)
        std::this_thread::sleep_for(milliseconds(100));
    ASSERT_TRUE(fs::exists(recording_path)) << Log();
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_NE(Log().find("pelliard: recorded "), std::string::npos) << Log();

    const std::unique_ptr<Machine> m = ReplayMatches(recording_path);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->running) << "the program did not end in the recording";
    // Row 5 of the screen counts the keys the program received: all four were recorded.
    EXPECT_EQ(m->memory[SCREEN_MEMORY + 100], 4);
}

// Home starts a recording of the running program into the pictures folder and stops it;
// the keys before and after are not in it, and the replay ends with the program running.
TEST_F(RecordedWindowSession, HomeRecordsPartOfASessionIntoThePicturesFolder) {
    ASSERT_NO_FATAL_FAILURE(Start({ORV_TEST_PROGRAMS "/typed.orv"}));
    ASSERT_NO_FATAL_FAILURE(Type({"a", "Home", "b", "c", "Home", "d"}));
    ASSERT_NO_FATAL_FAILURE(Close());
    std::vector<fs::path> written;
    std::error_code error;
    for (const fs::directory_entry& e :
         fs::directory_iterator(dir_ / "pictures" / "pelliard", error))
        written.push_back(e.path());
    ASSERT_EQ(written.size(), 1u) << Log();
    EXPECT_TRUE(written[0].filename().string().starts_with("typed-"));
    EXPECT_EQ(written[0].extension(), ".orvrec");

    const std::unique_ptr<Machine> m = ReplayMatches(written[0]);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->running);
    // Three keys had come when the recording stopped: a before it, b and c in it.
    EXPECT_EQ(m->memory[SCREEN_MEMORY + 100], 3);
}

} // namespace
} // namespace orv::test
