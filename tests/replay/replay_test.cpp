// A session of tests/replay/programs/session.s driven through OnIdle and batches of
// steps by a host with a virtual counter that presses keys, moves its clock, answers the
// file dialog and resets the program once; recorded, written, read back and replayed on
// a fresh machine into another root folder. The replay must show the same screens and
// end with the same memory and files. Damaged recordings are refused with their reason,
// and tampered ones report where the replay went another way.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/replay/player.h"
#include "lib/replay/recorder.h"
#include "lib/replay/recording_file.h"
#include "lib/state/state.h"
#include "lib/testing/png_image.h"
#include "lib/testing/process.h"
#include "syslib/clock.h"
#include "vm/host_loop.h"
#include "vm/key_map.h"
#include "vm/loader.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using replay::EventKind;
using replay::Recording;
using replay::ReplayStatus;

constexpr uint32_t kCountsPerSecond = 60'000; // a display frame every 1000 counts

using Screen = std::array<uint8_t, PIXEL_REGION_SIZE>;

Screen screen_of(const Machine& m) {
    Screen s;
    std::copy_n(m.memory.begin() + SCREEN_MEMORY, s.size(), s.begin());
    return s;
}

// A key held from a counter value for a number of counts.
struct Press {
    uint64_t at;
    uint8_t key;
    uint64_t hold;
};

// The simulator's part in a session, with a virtual counter: keys held by the script,
// a local time that runs with the counter, the file dialog answering input.dat. Every
// answer goes through the recorder, as the simulator's do.
class SessionHost : public Host {
public:
    uint64_t counter = 5'000;
    std::vector<Press> presses;
    std::string root;
    replay::Recorder* recorder = nullptr;
    std::vector<Screen> screens;

    uint64_t time_stamp() override { return counter; }
    LocalTime local_time() override {
        LocalTime start;
        start.year = 2026;
        start.month = 12;
        start.day = 17;
        start.hour = 15;
        start.minute = 59;
        start.second = 50;
        start.weekday = 4;
        // Three clock seconds per counter second: the screen's second changes often.
        const LocalTime now = calendar_time(calendar_milliseconds(start) +
                                            int64_t(counter * 3000 / kCountsPerSecond));
        if (recorder) recorder->local_time_answered(now);
        return now;
    }
    void read_key_state(std::array<uint8_t, 256>& state) override {
        state.fill(0);
        for (const Press& p : presses)
            if (counter >= p.at && counter < p.at + p.hold) state[p.key] = KEY_HELD;
        if (recorder) recorder->key_state_read(state);
    }
    bool choose_file(const std::string& /*initial_folder*/, std::string& chosen) override {
        chosen = root + "/input.dat";
        if (recorder) recorder->file_chosen(true, chosen);
        return true;
    }
    void present_screen(const Machine& m) override { screens.push_back(screen_of(m)); }
};

// What the player shows: the screens of its display frames.
class ScreenSink : public Host {
public:
    std::vector<Screen> screens;
    uint64_t time_stamp() override { return 0; }
    LocalTime local_time() override { return {}; }
    void present_screen(const Machine& m) override { screens.push_back(screen_of(m)); }
};

std::vector<uint8_t> program_file() { return read_file(ORV_TEST_PROGRAMS "/session.orv"); }

struct RecordedSession {
    Recording recording;
    std::vector<Screen> screens;
    std::array<uint8_t, MEMORY_SIZE> memory{};
    std::vector<uint8_t> result_file;
    uint32_t delay_count = 0;
};

// Runs session.orv in root as the simulator would, recording it from the start until
// the program ends or, with stop_after, until that many counts have passed (the user
// stops the recording).
RecordedSession record_session(const fs::path& root,
                               std::optional<uint64_t> stop_after = std::nullopt) {
    RecordedSession session;
    auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    SessionHost host;
    host.root = root.string();
    replay::Recorder recorder;
    m.host = &host;
    m.files.root_folder = root.string() + "/";
    EXPECT_EQ(load_program(m, ORV_TEST_PROGRAMS "/session.orv"), LoadResult::Loaded);
    // Keys: two letters, a reset between them, an arrow, then Esc twice (after the
    // reset the program counts anew and ends on the first Esc).
    const uint64_t second = kCountsPerSecond;
    host.presses = {{host.counter + second / 2, vk::LETTER_A, 3000},
                    {host.counter + second, vk::UP, 2500},
                    {host.counter + 2 * second, vk::LETTER_A + 2, 3000},
                    {host.counter + 5 * second / 2, vk::ESCAPE, 3000}};
    const uint64_t reset_at = host.counter + 3 * second / 2;

    Pacing pacing = pacing_for_rate(kCountsPerSecond);
    pacing.last_frame_tick = pacing.last_delay_tick = static_cast<uint32_t>(host.counter);
    EXPECT_EQ(recorder.begin(m, ORV_TEST_PROGRAMS "/session.orv", root.string(),
                             state::host_clock(pacing, host.counter, 0)),
              "");
    host.recorder = &recorder;
    uint64_t steps = 0;
    bool reset_done = false;
    const uint64_t start = host.counter;
    for (uint64_t turn = 0; m.running && turn < 2'000'000; ++turn) {
        if (stop_after && host.counter - start >= *stop_after) break;
        if (!reset_done && host.counter >= reset_at) {
            reset_program(m);
            recorder.program_reset();
            reset_done = true;
        }
        // Now and then a batch of plain steps, as the simulator's slices take them.
        if (turn % 5 == 0) {
            const uint64_t done = run_idle_batch(m, pacing, 7);
            recorder.after_batch(done);
            steps += done;
            host.counter += done;
            if (done != 0) continue;
        }
        recorder.before_idle();
        const bool stepped = OnIdle(m, pacing);
        recorder.after_idle(stepped);
        steps += stepped;
        ++host.counter;
    }
    EXPECT_EQ(m.running, stop_after.has_value());
    EXPECT_EQ(recorder.program_ended(), !stop_after);
    session.recording = recorder.finish(state::host_clock(pacing, host.counter, steps));
    session.screens = host.screens;
    session.memory = m.memory;
    session.delay_count = m.delay_count;
    if (!stop_after) session.result_file = read_file(root / "result.bin");
    return session;
}

class ReplayTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        record_root_ = new TempDir;
        write_file(*record_root_ / "input.dat", {0x5A, 1, 2});
        fs::create_directories(*record_root_ / "saves" / "empty");
        write_file(*record_root_ / "saves" / "slot.bin", {7, 7});
        // A host program beside the machine's files is no machine file.
        write_file(*record_root_ / "tool", {'#', '!'});
        fs::permissions(*record_root_ / "tool", fs::perms::owner_exec, fs::perm_options::add);
        session_ = new RecordedSession(record_session(record_root_->path()));
    }
    static void TearDownTestSuite() {
        delete session_;
        delete record_root_;
    }

    struct Replayed {
        ReplayStatus status;
        std::string message;
        std::vector<Screen> screens;
        std::unique_ptr<Machine> machine = std::make_unique<Machine>();
        uint64_t steps = 0;
    };

    Replayed replay(Recording recording, const fs::path& root) {
        Replayed r;
        ScreenSink sink;
        replay::Player player(&sink);
        std::string error;
        EXPECT_TRUE(player.load(*r.machine, std::move(recording), root.string(), error)) << error;
        r.status = player.run_to_end();
        r.message = player.message();
        r.screens = sink.screens;
        r.steps = player.steps();
        return r;
    }

    static TempDir* record_root_;
    static RecordedSession* session_;
};

TempDir* ReplayTest::record_root_ = nullptr;
RecordedSession* ReplayTest::session_ = nullptr;

TEST_F(ReplayTest, SessionCoversWhatAReplayMustReproduce) {
    const Recording& r = session_->recording;
    std::map<EventKind, int> kinds;
    for (const replay::Event& e : r.events) ++kinds[e.kind];
    EXPECT_GT(kinds[EventKind::Frame], 100);
    EXPECT_GT(kinds[EventKind::DelayTick], 10);
    EXPECT_EQ(kinds[EventKind::Reset], 1);
    EXPECT_EQ(kinds[EventKind::ProgramEnd], 1);
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back().kind, EventKind::RecordingEnd);
    // Two dialogs (one a run, one after the reset) and a clock reading a key.
    int times = 0, dialogs = 0;
    for (const replay::Answer& a : r.answers)
        (a.kind == replay::AnswerKind::LocalTime ? times : dialogs)++;
    EXPECT_EQ(dialogs, 2);
    EXPECT_GE(times, 4);
    // The files below the root at the start, folders too, sorted by name.
    std::vector<std::string> names;
    for (const replay::RecordedFile& f : r.files) names.push_back(f.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"input.dat", "saves", "saves/empty", "saves/slot.bin"}));
    EXPECT_EQ(r.program, program_file());
    EXPECT_EQ(r.program_name, "session.orv");
    // The program saw the chosen file, two keys after the reset, and wrote result.bin.
    ASSERT_EQ(session_->result_file.size(), 10u);
    EXPECT_EQ(session_->result_file[8], 2);
    EXPECT_EQ(session_->result_file[9], 0x5A);
}

TEST_F(ReplayTest, ReplayOfTheWrittenFileShowsTheSameScreensMemoryAndFiles) {
    TempDir files;
    const fs::path path = files / "session.orvrec";
    ASSERT_EQ(replay::write_recording(path.string(), session_->recording), "");
    std::string error;
    std::optional<Recording> read = replay::read_recording(path.string(), error);
    ASSERT_TRUE(read) << error;

    TempDir root;
    Replayed r = replay(std::move(*read), root.path());
    EXPECT_EQ(r.status, ReplayStatus::Finished) << r.message;
    EXPECT_EQ(r.message, "");
    ASSERT_EQ(r.screens.size(), session_->screens.size());
    for (std::size_t i = 0; i < r.screens.size(); ++i)
        ASSERT_EQ(r.screens[i], session_->screens[i]) << "frame " << i + 1;
    EXPECT_TRUE(r.machine->memory == session_->memory);
    EXPECT_FALSE(r.machine->running);
    EXPECT_EQ(read_file(root / "result.bin"), session_->result_file);
    EXPECT_EQ(read_file(root / "saves" / "slot.bin"), (std::vector<uint8_t>{7, 7}));
    EXPECT_TRUE(fs::is_directory(root / "saves" / "empty"));
}

// The user stops a recording while the program runs, here in the delay that follows
// the reset: the replay ends with the program running in the same place.
TEST_F(ReplayTest, ARecordingStoppedWhileTheProgramRunsReplaysToTheSameMachine) {
    TempDir record_root;
    write_file(record_root / "input.dat", {0x33});
    const RecordedSession stopped =
        record_session(record_root.path(), kCountsPerSecond * 3 / 2 + kCountsPerSecond / 100);
    ASSERT_FALSE(stopped.recording.events.empty());
    for (const replay::Event& e : stopped.recording.events)
        EXPECT_NE(e.kind, EventKind::ProgramEnd);
    EXPECT_NE(stopped.delay_count, 0u) << "the recording was meant to stop in a delay";

    TempDir root;
    const Replayed r = replay(stopped.recording, root.path());
    EXPECT_EQ(r.status, ReplayStatus::Finished) << r.message;
    EXPECT_TRUE(r.machine->running);
    EXPECT_EQ(r.machine->delay_count, stopped.delay_count);
    EXPECT_TRUE(r.machine->memory == stopped.memory);
    EXPECT_EQ(r.screens, stopped.screens);
}

TEST_F(ReplayTest, FrameByFrameReplayStopsAtEveryFrame) {
    TempDir root;
    auto machine = std::make_unique<Machine>();
    ScreenSink sink;
    replay::Player player(&sink);
    std::string error;
    ASSERT_TRUE(player.load(*machine, session_->recording, root.path().string(), error)) << error;
    uint64_t frames = 0;
    ReplayStatus status;
    while ((status = player.run_to_next_frame()) == ReplayStatus::Running) {
        ++frames;
        ASSERT_EQ(sink.screens.size(), frames);
        ASSERT_EQ(player.frames(), frames);
    }
    EXPECT_EQ(status, ReplayStatus::Finished) << player.message();
    EXPECT_EQ(sink.screens.size(), session_->screens.size());
}

TEST_F(ReplayTest, DamagedRecordingsAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = replay::encode_recording(session_->recording);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"another file", [](auto& b) { b[0] = 'X'; }, "not a Morvane session recording"},
        {"empty", [](auto& b) { b.clear(); }, "not a Morvane session recording"},
        {"another version", [](auto& b) { b[8] = 2; },
         "has version 2; this program reads version 1"},
        {"a flipped byte", [](auto& b) { b[b.size() / 2] ^= 0x10; }, "checksum does not match"},
        {"cut off", [](auto& b) { b.erase(b.end() - 5, b.end()); }, "cut off"},
        {"cut in the header", [](auto& b) { b.erase(b.begin() + 12, b.end()); },
         "cut off in its header"},
        {"bytes after the end", [](auto& b) { b.push_back(0); }, "1 bytes after its end"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        std::string error;
        EXPECT_FALSE(replay::decode_recording(bytes, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    EXPECT_TRUE(replay::decode_recording(good, error)) << error;
}

// An event list whose checksum is right but whose content is not what happened: the
// replay says where it went another way.
TEST_F(ReplayTest, TamperedRecordingsReportWhereTheReplayWentAnotherWay) {
    const auto nth_frame = [](Recording& r, int n) -> replay::Event& {
        for (replay::Event& e : r.events)
            if (e.kind == EventKind::Frame && n-- == 0) return e;
        throw std::runtime_error("no such frame");
    };
    const auto first_of = [](Recording& r, EventKind kind) -> replay::Event& {
        for (replay::Event& e : r.events)
            if (e.kind == kind) return e;
        throw std::runtime_error("no such event");
    };
    struct Case {
        const char* name;
        std::function<void(Recording&)> tamper;
        const char* message;
    };
    const Case cases[] = {
        {"a frame's screen hash", [&](Recording& r) { nth_frame(r, 40).screen_hash ^= 1; },
         "the screen of frame 41 differs"},
        {"a key never pressed",
         [&](Recording& r) {
             for (replay::Event& e : r.events)
                 if (e.kind == EventKind::Frame && !e.keys.empty()) {
                     e.keys.front().state = 0;
                     return;
                 }
         },
         "went another way at step"},
        {"a step more before the first event",
         [&](Recording& r) { ++r.events.front().steps_before; },
         "the program waits in a delay; the recording takes 1 more steps first"},
        {"a step fewer before the first event",
         [&](Recording& r) { --r.events.front().steps_before; }, "went another way at step"},
        {"a delay tick where none runs",
         [&](Recording& r) { first_of(r, EventKind::Reset).kind = EventKind::DelayTick; },
         "no delay runs"},
        {"another local time",
         [&](Recording& r) {
             for (replay::Answer& a : r.answers)
                 if (a.kind == replay::AnswerKind::LocalTime) a.time.second = 7;
         },
         "differs from the recorded one"},
        {"a dialog cancelled",
         [&](Recording& r) {
             for (replay::Answer& a : r.answers)
                 if (a.kind == replay::AnswerKind::ChosenFile)
                     a.place = replay::ChosenPlace::Cancelled;
         },
         "went another way at step"},
        {"another final memory",
         [&](Recording& r) {
             // The final state of another machine: the start state's.
             r.final_state = r.start_state;
         },
         "the final machine differs from the recorded one"},
    };
    for (const Case& c : cases) {
        Recording tampered = session_->recording;
        c.tamper(tampered);
        // Through the file: the checksum is made anew, so only the replay can tell.
        std::string error;
        std::optional<Recording> read =
            replay::decode_recording(replay::encode_recording(tampered), error);
        ASSERT_TRUE(read) << c.name << ": " << error;
        TempDir root;
        const Replayed r = replay(std::move(*read), root.path());
        EXPECT_EQ(r.status, ReplayStatus::Diverged) << c.name;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.name << ": " << r.message;
    }
}

// The runner replays the file: status 0 and the end line, the final memory in
// --dump-memory, the files in --root, the frames in --screenshot-at, --frames and
// --gif; a tampered one ends with status 1 and where it went another way.
TEST_F(ReplayTest, OrvrunReplaysTheFileAndReportsADivergence) {
    TempDir dir;
    const fs::path good = dir / "good.orvrec";
    ASSERT_EQ(replay::write_recording(good.string(), session_->recording), "");
    const fs::path root = dir / "root";
    const ProcessResult run = run_process(
        ORV_BIN_DIR "/orvrun",
        {"--replay", good.string(), "--root", root.string(), "--dump-memory",
         (dir / "memory.bin").string(), "--screenshot-at", "500:" + (dir / "at500.png").string(),
         "--frames", (dir / "frames").string(), "--gif", (dir / "session.gif").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("the screens and the final machine match the recording"),
              std::string::npos)
        << run.err;
    const std::vector<uint8_t> memory = read_file(dir / "memory.bin");
    EXPECT_TRUE(
        std::equal(memory.begin(), memory.end(), session_->memory.begin(), session_->memory.end()));
    EXPECT_EQ(read_file(root / "result.bin"), session_->result_file);
    // The display frames reach the runner's outputs: frame 30 is 500 ms of the replay.
    const std::optional<PngImage> at500 = read_png((dir / "at500.png").string());
    ASSERT_TRUE(at500);
    const Screen& frame30 = session_->screens.at(29);
    int differing = 0;
    for (unsigned y = 0; y < 80; ++y)
        for (unsigned x = 0; x < 160; ++x)
            differing += at500->lit(x, y) != bool(frame30[y * 20 + x / 8] & (0x80 >> (x % 8)));
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(fs::exists(dir / "frames" / "frame-000001.png"));
    const std::vector<uint8_t> gif = read_file(dir / "session.gif");
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + std::min<std::size_t>(gif.size(), 6)),
              "GIF89a");

    Recording tampered = session_->recording;
    for (replay::Event& e : tampered.events)
        if (e.kind == EventKind::Frame) {
            e.screen_hash ^= 0x100;
            break;
        }
    const fs::path bad = dir / "bad.orvrec";
    ASSERT_EQ(replay::write_recording(bad.string(), tampered), "");
    const ProcessResult diverged = run_process(ORV_BIN_DIR "/orvrun", {"--replay", bad.string()});
    EXPECT_EQ(diverged.status, 1);
    EXPECT_NE(diverged.err.find("the screen of frame 1 differs from the recorded one"),
              std::string::npos)
        << diverged.err;

    write_file(bad, {'n', 'o'});
    const ProcessResult refused = run_process(ORV_BIN_DIR "/orvrun", {"--replay", bad.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("not a Morvane session recording"), std::string::npos)
        << refused.err;
}

// A replay ends with the runner's end outputs: --stats, --dump-state and --screenshot of
// the final machine. A --screenshot-at past the recording's end and an output that
// cannot be written are said, the outputs after them are still written, and the status
// is 1 although the replay matched.
TEST_F(ReplayTest, OrvrunReplayEndsWithTheRunnersOutputs) {
    TempDir dir;
    const fs::path good = dir / "good.orvrec";
    ASSERT_EQ(replay::write_recording(good.string(), session_->recording), "");
    const std::string kRunner = ORV_BIN_DIR "/orvrun";

    const ProcessResult run = run_process(kRunner, {"--replay", good.string(), "--quiet", "--stats",
                                                    "--dump-state", (dir / "state.json").string(),
                                                    "--screenshot", (dir / "end.png").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string state = read_text(dir / "state.json");
    EXPECT_NE(state.find("\"running\": false"), std::string::npos) << state;
    EXPECT_NE(state.find("\"end\": \"ended\""), std::string::npos) << state;
    // --stats counts the steps the state dump gives.
    const std::size_t steps_at = state.find("\"steps\": ");
    ASSERT_NE(steps_at, std::string::npos) << state;
    const std::string steps = state.substr(steps_at + 9, state.find(',', steps_at) - steps_at - 9);
    EXPECT_NE(run.err.find("steps: " + steps + "\ntime: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("steps per second: "), std::string::npos) << run.err;
    // The screenshot is the final machine's screen memory.
    const std::optional<PngImage> end = read_png((dir / "end.png").string());
    ASSERT_TRUE(end);
    int differing = 0;
    for (unsigned y = 0; y < 80; ++y)
        for (unsigned x = 0; x < 160; ++x)
            differing += end->lit(x, y) !=
                         bool(session_->memory[SCREEN_MEMORY + y * 20 + x / 8] & (0x80 >> (x % 8)));
    EXPECT_EQ(differing, 0);

    const fs::path late = dir / "late.png";
    const ProcessResult missed = run_process(kRunner, {"--replay", good.string(), "--screenshot-at",
                                                       "3600000:" + late.string(), "--dump-state",
                                                       (dir / "after.json").string()});
    EXPECT_EQ(missed.status, 1) << missed.err;
    EXPECT_NE(missed.err.find(late.string() + " not written: the recording ends at "),
              std::string::npos)
        << missed.err;
    EXPECT_NE(missed.err.find(", before 3600000 ms"), std::string::npos) << missed.err;
    EXPECT_NE(missed.err.find("the screens and the final machine match the recording"),
              std::string::npos)
        << missed.err;
    EXPECT_FALSE(fs::exists(late));
    EXPECT_EQ(read_text(dir / "after.json"), state);

    const ProcessResult unwritable =
        run_process(kRunner, {"--replay", good.string(), "--dump-memory", "/dev/null/memory.bin"});
    EXPECT_EQ(unwritable.status, 1) << unwritable.err;
    EXPECT_NE(unwritable.err.find("orvrun: cannot write /dev/null/memory.bin: "), std::string::npos)
        << unwritable.err;
}

TEST(Recorder, RefusesToStartWithoutAProgramOrWithTooManyFiles) {
    TempDir root;
    auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    SessionHost host;
    m.host = &host;
    m.files.root_folder = root.path().string() + "/";
    replay::Recorder recorder;
    const state::HostClock clock{};
    EXPECT_EQ(recorder.begin(m, "none.orv", root.path().string(), clock), "no program runs");
    EXPECT_FALSE(recorder.active());

    ASSERT_EQ(load_program(m, ORV_TEST_PROGRAMS "/session.orv"), LoadResult::Loaded);
    write_file(root / "a.bin", {1});
    fs::resize_file(root / "a.bin", replay::RECORDED_FILES_MAX); // sparse: no disk used
    EXPECT_EQ(recorder.begin(m, "session.orv", root.path().string(), clock), "");
    EXPECT_TRUE(recorder.active());
    write_file(root / "b.bin", {1});
    const std::string refused = recorder.begin(m, "session.orv", root.path().string(), clock);
    EXPECT_NE(refused.find("take more than 16 MiB together"), std::string::npos) << refused;
    EXPECT_FALSE(recorder.active());
}

} // namespace
} // namespace orv::test
