// The "运行" commands of the window: the user's pause, frame advance, fast forward,
// rewind, the save slots, their keys (which the program never sees), the submenu, and
// --watch. The host counter is the test's own, moved on by hand, so every run sees the
// same counter values at the same calls and two runs can be compared exactly.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/pelliard/command_line.h"
#include "apps/pelliard/device_window.h"
#include "apps/pelliard/host_loop.h"
#include "apps/pelliard/program_watcher.h"
#include "apps/pelliard/save_slots.h"
#include "apps/pelliard/shell.h"
#include "apps/pelliard/simulator.h"
#include "lib/state/state.h"
#include "lib/testing/test_machine.h"
#include "tests/frontend/frontend_support.h"
#include "vm/memory_map.h"

namespace orv::frontend {
namespace {

namespace fs = std::filesystem;
using orv::test::Code;
using orv::test::TempDir;

// Counter rate of the tests: a display frame every 4096 counts, a delay tick every 960.
constexpr uint32_t RATE = 60 * 256 * 16;
constexpr uint32_t FRAME = RATE / 60;
// Machine counts between two OnIdle calls at normal speed.
constexpr uint64_t CALL = 16;

// Counts its frames in the word at 0x2000 and shows the count as a pixel moving along
// row 2, with a short delay in every round, for ever.
std::vector<uint8_t> counting_program(uint8_t row = 2) {
    Code code;
    const uint32_t loop = code.here();
    code.push(0x00022000).op(Opcode::PRE_INC).sys(0xD0); // ++word[0x2000]
    code.op(Opcode::LOAD_WORD).u16(0x2000).op(Opcode::MOD_IMM).u16(160);
    code.push(row).push(1).sys(0x94); // DrawPoint(count % 160, row, 1)
    code.push(10).sys(0x87);          // Delay(10 ms)
    code.op(Opcode::JUMP).u24(loop);
    return code.data();
}

// What a run leaves behind at a display frame.
struct Snapshot {
    std::array<uint8_t, MEMORY_SIZE> memory;
    uint32_t pc;
    uint32_t delay_count;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct RunningTest : ::testing::Test {
    TempDir dir;
    std::string root = (dir.path() / "").string();
    std::unique_ptr<Machine> owned = std::make_unique<Machine>();
    Machine& m = *owned;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<Shell> shell;
    QString saved_cwd = QDir::currentPath();
    uint64_t host = 5'000'000; // the test's host counter
    uint64_t per_read = 0;     // how far it moves on by itself at each reading
    test::ScopedVariable pictures{"XDG_PICTURES_DIR", (dir / "pictures").string()};

    RunningTest() {
        fs::copy_file(fs::path(ORV_BIN_DIR) / "mrvsim.dat", dir / "mrvsim.dat");
        std::ofstream(dir / "orvo.ini") << "[CPU]\nFrequency=1000\n";
    }
    ~RunningTest() override {
        shell.reset();
        QDir::setCurrent(saved_cwd);
    }
    // A new start of the simulator with the program, on the test's counter.
    void start(const fs::path& program, std::vector<std::string> extra = {}) {
        shell.reset();
        shell = std::make_unique<Shell>(m, dialogs);
        m.memory.fill(0); // the screen memory outlives a program, as on the handheld
        extra.push_back(program.string());
        ASSERT_EQ(shell->StartUp(parse_command_line(extra), root), 0);
        simulator().SetCounterSource([this] { return host += per_read; });
        Pacing pacing = pacing_for_rate(RATE);
        pacing.last_frame_tick = static_cast<uint32_t>(simulator().time_stamp());
        pacing.last_delay_tick = pacing.last_frame_tick;
        simulator().set_pacing(pacing);
    }
    Simulator& simulator() { return shell->simulator(); }
    DeviceWindow& window() { return shell->window(); }
    HostLoop& loop() { return shell->loop(); }

    // The host counter moves on, then the loop makes one OnIdle call unless the user
    // holds the machine. True when that call took a display frame.
    bool idle(uint64_t host_counts = CALL) {
        host += host_counts;
        if (simulator().machine_held()) return false;
        const uint32_t before = simulator().pacing().last_frame_tick;
        loop().Idle();
        return simulator().pacing().last_frame_tick != before;
    }
    // Calls until frames display frames have been taken; what each left, in order.
    std::vector<Snapshot> run_frames(int frames) {
        std::vector<Snapshot> taken;
        for (int calls = 0; static_cast<int>(taken.size()) < frames && calls < 100'000; ++calls)
            if (idle()) taken.push_back(snapshot());
        EXPECT_EQ(static_cast<int>(taken.size()), frames);
        return taken;
    }
    Snapshot snapshot() const { return {m.memory, m.pc, m.delay_count}; }
    uint16_t count() const { return read16(m, 0x2000); }

    void key(int qt_key, QEvent::Type type) {
        QKeyEvent event(type, qt_key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &event);
    }
    void tap(int qt_key) {
        key(qt_key, QEvent::KeyPress);
        key(qt_key, QEvent::KeyRelease);
    }
};

TEST_F(RunningTest, APauseHoldsTheStepsAndTheCounterAndResumesWithoutCatchingUp) {
    start(test::write_program(dir, "count.orv", counting_program()));
    run_frames(3);
    tap(Qt::Key_F10);
    ASSERT_TRUE(simulator().user_paused());
    EXPECT_FALSE(m.paused); // the debugger's flag is left alone
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Pelliard - 暂停"));
    EXPECT_TRUE(simulator().presentation().paused_mark_shown());
    EXPECT_TRUE(window().pause_action()->isChecked());

    const Snapshot paused = snapshot();
    const uint64_t counter = simulator().time_stamp();
    const uint64_t steps = simulator().program_steps();
    const size_t history = simulator().rewind_history().size();
    host += 10 * RATE; // ten seconds of the host
    per_read = 1;
    loop().RunSlice(); // finds no work
    per_read = 0;
    for (int i = 0; i < 1000; ++i) idle();
    EXPECT_EQ(simulator().time_stamp(), counter);
    EXPECT_EQ(simulator().program_steps(), steps);
    EXPECT_EQ(simulator().rewind_history().size(), history);
    EXPECT_TRUE(snapshot() == paused);

    // Resumed: the counter goes on from where it stood; the ten seconds are not made up.
    window().pause_action()->trigger();
    EXPECT_FALSE(simulator().user_paused());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Pelliard"));
    EXPECT_FALSE(simulator().presentation().paused_mark_shown());
    host += 100;
    EXPECT_EQ(simulator().time_stamp(), counter + 100);
    const uint16_t before = count();
    run_frames(1);
    EXPECT_LE(count() - before, 3); // a frame's worth of rounds, not ten seconds' worth
}

TEST_F(RunningTest, FrameAdvanceTakesExactlyTheNextFrame) {
    const fs::path program = test::write_program(dir, "count.orv", counting_program());
    start(program);
    const std::vector<Snapshot> reference = run_frames(6);

    start(program);
    run_frames(3);
    // F11 while running pauses first, then runs up to the next frame.
    tap(Qt::Key_F11);
    EXPECT_TRUE(simulator().user_paused());
    for (int frame = 3; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        if (frame > 3) tap(Qt::Key_F11);
        int frames = 0;
        for (int i = 0; i < 2000; ++i) frames += idle();
        EXPECT_EQ(frames, 1);
        EXPECT_FALSE(simulator().advancing());
        EXPECT_TRUE(simulator().machine_held());
        // Held right at the frame it took, with what the run without a pause had there.
        EXPECT_EQ(uint32_t(simulator().time_stamp()), simulator().pacing().last_frame_tick);
        EXPECT_TRUE(snapshot() == reference[frame]);
    }
    tap(Qt::Key_F10);
    EXPECT_FALSE(simulator().machine_held());
    const std::vector<Snapshot> after = run_frames(1);
    ASSERT_EQ(after.size(), 1u);
}

TEST_F(RunningTest, FastForwardTakesTheSameFramesAndTicksInLessHostTime) {
    const fs::path program = test::write_program(dir, "count.orv", counting_program());
    // The log: at each call that took a frame or a delay tick, what it took and the count.
    const auto run = [&](const std::function<uint64_t(int)>& host_counts) {
        start(program);
        std::vector<std::string> log;
        const uint64_t host_start = host;
        for (int call = 0; call < 12'000; ++call) {
            const uint32_t delay = m.delay_count;
            const bool frame = idle(host_counts(call));
            if (frame) log.push_back("frame " + std::to_string(count()));
            if (m.delay_count + 1 == delay) log.push_back("tick " + std::to_string(count()));
        }
        return std::make_pair(log, host - host_start);
    };
    const auto [normal, normal_host] = run([](int) { return CALL; });
    // Tab held from call 2000 to call 8000: a quarter of the host counts per call.
    const auto [fast, fast_host] = run([&](int call) {
        if (call == 2000) key(Qt::Key_Tab, QEvent::KeyPress);
        if (call == 8000) key(Qt::Key_Tab, QEvent::KeyRelease);
        return simulator().fast_forward() ? CALL / FAST_FORWARD_SPEED : CALL;
    });
    ASSERT_GT(normal.size(), 100u);
    EXPECT_EQ(fast, normal);
    EXPECT_EQ(fast_host, normal_host - 6000 * (CALL - CALL / FAST_FORWARD_SPEED));
    EXPECT_FALSE(simulator().fast_forward());
}

TEST_F(RunningTest, FastForwardDrawsTheWindowAtMostSixtyTimesASecond) {
    start(test::write_program(dir, "count.orv", counting_program()));
    run_frames(2);
    key(Qt::Key_Tab, QEvent::KeyPress);
    ASSERT_TRUE(simulator().fast_forward());
    EXPECT_TRUE(window().fast_forward_action()->isChecked());
    const uint64_t shown = simulator().frames_shown();
    const uint64_t host_start = host;
    const std::vector<Snapshot> frames = run_frames(40);
    // Every frame's key work ran (the count moved at each), but the window was drawn
    // once per 1/60 s of host time at most.
    const uint64_t host_frames = (host - host_start) / FRAME;
    EXPECT_EQ(host_frames, 10u);
    EXPECT_LE(simulator().frames_shown() - shown, host_frames + 1);
    EXPECT_GE(simulator().frames_shown() - shown, host_frames - 1);
    key(Qt::Key_Tab, QEvent::KeyRelease);
    EXPECT_FALSE(simulator().fast_forward());
    // The last frame is shown when fast forward ends.
    EXPECT_TRUE(test::lit_on(simulator().presentation().surface(), (count() - 1) % 160, 2));
}

TEST_F(RunningTest, RewindGoesBackAndTheRunFromThereMatchesTheFirst) {
    start(test::write_program(dir, "count.orv", counting_program()));
    const std::vector<Snapshot> first = run_frames(30);
    ASSERT_EQ(simulator().rewind_history().size(), 30u);
    // On into frame 31, so that the clock is far from where the states were taken.
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(idle());

    key(Qt::Key_Backspace, QEvent::KeyPress);
    ASSERT_TRUE(simulator().rewinding());
    EXPECT_TRUE(simulator().machine_held());
    // The loop takes a state back each 1/60 s of host time: ten of them.
    for (int i = 0; i < 10; ++i) {
        host += FRAME;
        loop().Turn();
    }
    EXPECT_EQ(simulator().rewind_history().size(), 20u);
    // The newest state was frame 30's: ten back is frame 21's (index 20).
    EXPECT_TRUE(snapshot() == first[20]);
    // Shown at once (the round before this one has drawn its pixel by now).
    EXPECT_TRUE(test::lit_on(simulator().presentation().surface(), (count() - 1) % 160, 2));
    key(Qt::Key_Backspace, QEvent::KeyRelease);
    EXPECT_FALSE(simulator().rewinding());

    // From there the program does what it did the first time.
    const std::vector<Snapshot> again = run_frames(9);
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_TRUE(again[i] == first[21 + i]) << "frame " << 22 + i;
    EXPECT_EQ(simulator().rewind_history().size(), 29u);

    // Rewinding past the oldest state stays at the oldest.
    simulator().SetRewinding(true);
    while (simulator().RewindStep()) {
    }
    EXPECT_TRUE(snapshot() == first[0]);
    simulator().SetRewinding(false);

    // A reset forgets the history.
    run_frames(2);
    tap(Qt::Key_F8);
    EXPECT_EQ(simulator().rewind_history().size(), 0u);
}

TEST_F(RunningTest, ASavedSlotLoadsBackTheSameMachine) {
    const fs::path program = test::write_program(dir, "count.orv", counting_program());
    start(program);
    run_frames(5);
    // F7 saves into slot 1 at first.
    tap(Qt::Key_F7);
    const std::string folder = simulator().StatesFolder();
    EXPECT_EQ(folder, states_folder(root, program.string(), state::program_hash(m)));
    EXPECT_NE(folder.find("/states/count.orv-"), std::string::npos) << folder;
    EXPECT_TRUE(fs::is_regular_file(slot_state_path(folder, 1)));

    ASSERT_TRUE(simulator().SaveSlot(4));
    const Snapshot saved = snapshot();
    EXPECT_EQ(QImage(QString::fromStdString(slot_picture_path(folder, 4))).size(), QSize(320, 160));
    run_frames(7);
    // Part of a frame on, so that the clock is far from where the state was taken.
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(idle());
    ASSERT_FALSE(snapshot() == saved);

    // F9 loads from the slot used last.
    tap(Qt::Key_F9);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(' ').toStdString();
    EXPECT_TRUE(snapshot() == saved);
    EXPECT_EQ(simulator().rewind_history().size(), 0u);
    // The run goes on from the state as it went from the save: the next frame a whole
    // frame after it, whatever the clock read at the load.
    const auto calls_to_next_frame = [&] {
        int calls = 1;
        while (!idle() && calls < 10'000) ++calls;
        return calls;
    };
    EXPECT_EQ(calls_to_next_frame(), int(FRAME / CALL));
    const std::vector<Snapshot> after_load = run_frames(3);
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(idle());
    ASSERT_TRUE(simulator().LoadSlot(4));
    EXPECT_EQ(calls_to_next_frame(), int(FRAME / CALL));
    EXPECT_TRUE(run_frames(3) == after_load);

    // The menu shows the saved slots with their time and picture; empty ones say so and
    // cannot be loaded.
    window().UpdateSlotItems();
    const QList<QAction*>& loads = window().load_slot_actions();
    ASSERT_EQ(loads.size(), SAVE_SLOTS);
    for (int slot = 1; slot <= SAVE_SLOTS; ++slot) {
        SCOPED_TRACE(slot);
        const bool saved_slot = slot == 1 || slot == 4;
        EXPECT_EQ(loads[slot - 1]->isEnabled(), saved_slot);
        EXPECT_EQ(loads[slot - 1]->text().endsWith(QStringLiteral("空")), !saved_slot);
        EXPECT_EQ(loads[slot - 1]->icon().isNull(), !saved_slot);
        EXPECT_EQ(window().save_slot_actions()[slot - 1]->text(), loads[slot - 1]->text());
    }
    EXPECT_TRUE(loads[3]->text().startsWith(QStringLiteral("4  20")));
}

TEST_F(RunningTest, ARefusedStateLeavesTheMachineAsItWas) {
    const fs::path first = test::write_program(dir, "first.orv", counting_program(2));
    const fs::path second = test::write_program(dir, "second.orv", counting_program(3));
    start(first);
    run_frames(3);
    ASSERT_TRUE(simulator().SaveSlot(1));
    const std::string first_slot = slot_state_path(simulator().StatesFolder(), 1);

    start(second);
    run_frames(4);
    const std::string folder = simulator().StatesFolder();
    fs::create_directories(folder);
    const std::vector<uint8_t> state_bytes = [&] {
        std::ifstream in(first_slot, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"another program's state", state_bytes, "another program"},
        {"a truncated state", {state_bytes.begin(), state_bytes.begin() + 40}, "truncated"},
        {"not a state", {'h', 'e', 'l', 'l', 'o'}, "not a state file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orv::test::write_file(slot_state_path(folder, 2), c.bytes);
        dialogs.messages.clear();
        const Snapshot before = snapshot();
        const Pacing pacing = simulator().pacing();
        EXPECT_FALSE(simulator().LoadSlot(2));
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("无法读档！\n")));
        EXPECT_TRUE(dialogs.messages[0].contains(QLatin1String(c.reason)))
            << dialogs.messages[0].toStdString();
        EXPECT_TRUE(snapshot() == before);
        EXPECT_EQ(simulator().pacing().last_frame_tick, pacing.last_frame_tick);
        EXPECT_TRUE(m.running);
    }
    // The program goes on as before.
    run_frames(1);
}

// Opens "in.dat" for reading, then waits for a key.
std::vector<uint8_t> open_then_wait() {
    Code code;
    code.op(Opcode::INIT_DATA).u16(0x3000).u16(9);
    for (char c : std::string("in.dat\0r\0", 9)) code.byte(static_cast<uint8_t>(c));
    code.push(0x3000).push(0x3007).sys(0xAE).sys(0xD0); // FileOpen(name, mode)
    code.sys(0x81);                                     // WaitKey
    code.op(Opcode::EXIT);
    return code.data();
}

TEST_F(RunningTest, ALoadThatCannotReopenAFileSaysSoAndGoesOn) {
    std::ofstream(dir / "in.dat") << "data";
    start(test::write_program(dir, "reader.orv", open_then_wait()));
    run_frames(2);
    ASSERT_TRUE(m.waiting_for_key);
    ASSERT_NE(m.files.slots[0], nullptr);
    ASSERT_TRUE(simulator().SaveSlot(1));
    fs::remove(dir / "in.dat");
    EXPECT_TRUE(simulator().LoadSlot(1));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("读档 1：\n")));
    EXPECT_TRUE(dialogs.messages[0].contains(QLatin1String("in.dat")))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(m.running);
    EXPECT_TRUE(m.waiting_for_key);
}

TEST_F(RunningTest, CommandKeysNeverReachTheKeyState) {
    start(test::write_program(dir, "count.orv", counting_program()));
    run_frames(1);
    for (const int qt_key : {Qt::Key_F7, Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::Key_Pause,
                             Qt::Key_Tab, Qt::Key_Backspace, Qt::Key_Insert}) {
        SCOPED_TRACE(qt_key);
        EXPECT_TRUE(DeviceWindow::IsCommandKey(qt_key));
        key(qt_key, QEvent::KeyPress);
        EXPECT_FALSE(simulator().keyboard().held(virtual_key_for(qt_key)));
        key(qt_key, QEvent::KeyRelease);
        const std::array<uint8_t, 256> state = simulator().keyboard().read();
        EXPECT_TRUE(std::all_of(state.begin(), state.end(), [](uint8_t k) { return k == 0; }));
    }
    // Device keys still do.
    key(Qt::Key_A, QEvent::KeyPress);
    EXPECT_TRUE(simulator().keyboard().held('A'));
    EXPECT_FALSE(DeviceWindow::IsCommandKey(Qt::Key_A));
    EXPECT_FALSE(DeviceWindow::IsCommandKey(Qt::Key_F8));
}

TEST_F(RunningTest, TheRunSubmenuAndWhenItsItemsAreGreyed) {
    start(test::write_program(dir, "count.orv", counting_program()));
    QMenu* menu = window().file_menu();
    QStringList top;
    for (QAction* action : menu->actions())
        top << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(top, (QStringList{"打开Morvane文件...", "关闭Morvane", "复位        F8", "设定",
                                "运行", "-", "退出"}));
    QStringList texts;
    for (QAction* action : window().run_menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{"暂停/继续    F10", "前进一帧    F11", "快进        Tab",
                                  "倒带        Backspace", "-", "存档", "读档", "快速存档    F7",
                                  "快速读档    F9", "-", "录制GIF    Insert", "GIF设定", "-",
                                  "录制操作    Home"}));
    QMenu* gif_options = window().run_menu()->actions().at(11)->menu();
    ASSERT_NE(gif_options, nullptr);
    QStringList gif_texts;
    for (QAction* action : gif_options->actions())
        if (!action->isSeparator()) gif_texts << action->text();
    EXPECT_EQ(gif_texts, (QStringList{"整个设备", "1倍", "2倍", "3倍", "4倍"}));
    EXPECT_TRUE(window().gif_scale_actions().at(1)->isChecked()); // 2x at first
    window().gif_scale_actions().at(2)->trigger();
    EXPECT_EQ(simulator().gif_options().scale, 3);
    window().gif_whole_device_action()->trigger();
    EXPECT_TRUE(simulator().gif_options().whole_device);

    const auto commands = [&] {
        return std::vector<QAction*>{window().pause_action(),        window().advance_action(),
                                     window().fast_forward_action(), window().rewind_action(),
                                     window().quick_save_action(),   window().quick_load_action(),
                                     window().gif_action()};
    };
    for (QAction* action : commands())
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    simulator().CloseCommand();
    for (QAction* action : commands())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    // Without a program the keys do nothing.
    tap(Qt::Key_F10);
    tap(Qt::Key_F7);
    EXPECT_FALSE(simulator().user_paused());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(RunningTest, OpeningAProgramEndsThePauseAndAResetKeepsIt) {
    const fs::path program = test::write_program(dir, "count.orv", counting_program());
    start(program);
    run_frames(1);
    tap(Qt::Key_F10);
    tap(Qt::Key_F8);
    EXPECT_TRUE(simulator().user_paused());
    EXPECT_TRUE(simulator().machine_held());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Pelliard - 暂停"));
    ASSERT_TRUE(simulator().OpenProgram(QString::fromStdString(program.string())));
    EXPECT_FALSE(simulator().user_paused());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Pelliard"));
    EXPECT_FALSE(simulator().presentation().paused_mark_shown());
}

TEST_F(RunningTest, AGifRecordingGoesToThePicturesFolder) {
    start(test::write_program(dir, "count.orv", counting_program()));
    run_frames(1);
    tap(Qt::Key_Insert);
    ASSERT_TRUE(simulator().gif_recording());
    EXPECT_TRUE(window().gif_action()->isChecked());
    const QString path = simulator().gif_path();
    EXPECT_TRUE(path.startsWith(QString::fromStdString((dir / "pictures" / "pelliard").string()) +
                                "/pelliard-"))
        << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".gif")));
    run_frames(20);
    // A pause adds nothing to the animation.
    tap(Qt::Key_F10);
    host += 5 * RATE;
    tap(Qt::Key_F10);
    run_frames(20);
    tap(Qt::Key_Insert);
    EXPECT_FALSE(simulator().gif_recording());
    EXPECT_TRUE(window().note_label()->text().contains(path));
    const QByteArray bytes = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_TRUE(bytes.startsWith("GIF89a")) << path.toStdString();
    // 160 x 80 at twice the size.
    EXPECT_EQ(uint8_t(bytes[6]) | uint8_t(bytes[7]) << 8, 320);
    EXPECT_EQ(uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8, 160);
    // The delays add up to the 41 frames' counter time (0.68 s), without the pause's 5 s.
    int centiseconds = 0;
    for (qsizetype i = 0; i + 5 < bytes.size(); ++i)
        if (uint8_t(bytes[i]) == 0x21 && uint8_t(bytes[i + 1]) == 0xF9 && bytes[i + 2] == 4)
            centiseconds += uint8_t(bytes[i + 4]) | uint8_t(bytes[i + 5]) << 8;
    EXPECT_GE(centiseconds, 60);
    EXPECT_LE(centiseconds, 75);
}

TEST_F(RunningTest, GifSettingsChooseThePictureAndItsSize) {
    start(test::write_program(dir, "count.orv", counting_program()));
    const struct {
        bool whole_device;
        int scale_item; // index in "GIF设定"'s scales
        int width, height;
    } cases[] = {
        {false, 0, 160, 80}, {false, 3, 640, 320}, {true, 0, 435, 585}, {true, 1, 870, 1170}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        if (window().gif_whole_device_action()->isChecked() != c.whole_device)
            window().gif_whole_device_action()->trigger();
        window().gif_scale_actions().at(c.scale_item)->trigger();
        window().gif_action()->trigger();
        ASSERT_TRUE(simulator().gif_recording());
        const QString path = simulator().gif_path();
        run_frames(3);
        window().gif_action()->trigger();
        ASSERT_FALSE(simulator().gif_recording());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray head = file.read(10);
        ASSERT_TRUE(head.startsWith("GIF89a"));
        EXPECT_EQ(uint8_t(head[6]) | uint8_t(head[7]) << 8, c.width);
        EXPECT_EQ(uint8_t(head[8]) | uint8_t(head[9]) << 8, c.height);
    }
}

// --watch on the real counter and Qt's file system watch.
struct WatchTest : RunningTest {
    // Handles events until the condition holds or the time has passed.
    bool turn_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds time = std::chrono::milliseconds(4000)) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (!condition() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }
};

// Lights pixel (x, 5), then waits for a key.
std::vector<uint8_t> light_then_wait(uint8_t x) {
    Code code;
    code.push(x).push(5).push(1).sys(0x94);
    code.sys(0x81);
    code.op(Opcode::EXIT);
    return code.data();
}

TEST_F(WatchTest, ANewBuildOfTheProgramIsOpenedOnceItIsComplete) {
    const fs::path program = test::write_program(dir, "game.orv", light_then_wait(1));
    const struct {
        const char* name;
        bool by_rename;
    } cases[] = {{"written in place", false}, {"renamed over the old one", true}};
    shell = std::make_unique<Shell>(m, dialogs);
    ASSERT_EQ(shell->StartUp(parse_command_line({"--watch", program.string()}), root), 0);
    ProgramWatcher* watcher = shell->watcher();
    ASSERT_NE(watcher, nullptr);
    uint8_t x = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int reloads = watcher->reloads();
        const std::vector<uint8_t> bytes = orv::test::program_bytes(light_then_wait(++x));
        // First only part of the header: not a program yet, and no message about it.
        const fs::path target = c.by_rename ? dir / "game.orv.tmp" : program;
        orv::test::write_file(target, {bytes.begin(), bytes.begin() + 10});
        if (c.by_rename) fs::rename(target, program);
        turn_until([] { return false; }, std::chrono::milliseconds(800));
        EXPECT_EQ(watcher->reloads(), reloads) << "a half-written file was opened";
        EXPECT_TRUE(dialogs.messages.isEmpty());
        // Then the whole file.
        orv::test::write_file(target, bytes);
        if (c.by_rename) fs::rename(target, program);
        ASSERT_TRUE(turn_until([&] { return watcher->reloads() == reloads + 1; }));
        EXPECT_TRUE(m.running);
        EXPECT_TRUE(dialogs.messages.isEmpty());
        ASSERT_TRUE(turn_until([&] {
            shell->loop().Turn();
            return test::lit_on(simulator().presentation().surface(), x, 5);
        }));
        EXPECT_EQ(m.image[CODE_START + 1], x); // the new program's first operand
        EXPECT_EQ(fs::canonical(QDir::currentPath().toStdString()), fs::canonical(dir.path()));
    }
    // A change of another file in the folder does not reopen the program.
    const int reloads = watcher->reloads();
    std::ofstream(dir / "other.dat") << "x";
    turn_until([] { return false; }, std::chrono::milliseconds(800));
    EXPECT_EQ(watcher->reloads(), reloads);
}

TEST(WatchCommandLine, NeedsAProgramAndNoDebugAdapter) {
    EXPECT_TRUE(parse_command_line({"--watch", "a.orv"}).watch);
    EXPECT_TRUE(parse_command_line({"--watch", "a.orv"}).error.empty());
    EXPECT_FALSE(parse_command_line({"--watch"}).error.empty());
    EXPECT_FALSE(parse_command_line({"--watch", "--dap"}).error.empty());
    EXPECT_FALSE(parse_command_line({"a.orv"}).watch);
}

} // namespace
} // namespace orv::frontend
