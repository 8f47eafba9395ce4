// The application shell: the command line, the settings file, start-up failures and
// their messages, the Open command, the menu states through a program's life, F8,
// mouse keys on the window and Exit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "apps/pelliard/command_line.h"
#include "apps/pelliard/device_window.h"
#include "apps/pelliard/host_loop.h"
#include "apps/pelliard/shell.h"
#include "apps/pelliard/simulator.h"
#include "lib/link/link_server.h"
#include "lib/testing/test_machine.h"
#include "tests/frontend/frontend_support.h"
#include "vm/host_loop.h"
#include "vm/key_map.h"

namespace orv::frontend {
namespace {

using orv::test::Code;
using orv::test::TempDir;

// Each row gives one argument list with the stop mode, launcher port and program path it should
// produce. Going by the empty row, -1 and 0 are what an absent /S and /W leave.
TEST(CommandLine, Switches) {
    const struct {
        std::vector<std::string> arguments;
        int32_t stop_mode;
        uint32_t port;
        const char* program; // nullptr: none
    } cases[] = {
        {{"/W123", "/S5", "/Rc:\\games\\demo.orv"}, 5, 123, "c:\\games\\demo.orv"},
        {{"/S", "5"}, 0, 0, "5"}, // only digits directly after the switch
        {{"/S-2"}, 0, 0, nullptr},
        {{}, -1, 0, nullptr},
        {{"/W", "123"}, -1, 0, "123"},
        {{"/R\"x.orv\""}, -1, 0, "\"x.orv\""}, // quotation marks are part of the path
        {{"/R/home/Rob/my", "game.orv"}, -1, 0, "/home/Rob/my game.orv"},
        {{"/R", "/home/Rob/x.orv"}, -1, 0, "/home/Rob/x.orv"},
        {{"/home/Rob/Sw/x.orv"}, -1, 0, "/home/Rob/Sw/x.orv"}, // a plain path, "/R" inside
        {{"/S7", "/S9", "/W1", "/W2"}, 7, 1, nullptr},         // the first of each counts
        {{"/S4294967295"}, -1, 0, nullptr},                    // 32-bit accumulation
        {{"/R/a.orv", "/S3"}, -1, 0, "/a.orv /S3"},            // after /R everything is path
    };
    // Worked row: "/S4294967295" accumulates to 0xFFFFFFFF in 32 bits, and read as a signed stop
    // mode that is -1, the same value as no switch at all. The two-word path row shows that the
    // words after /R are joined with a single space.
    for (const auto& c : cases) {
        const CommandLine line = parse_command_line(c.arguments);
        // Only the first argument labels a failing row; the empty row has none, so it is shown as
        // "(none)".
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments[0]);
        EXPECT_EQ(line.stop_mode, c.stop_mode);
        EXPECT_EQ(line.launcher_port, c.port);
        // A null program in a row means no path at all, not an empty one. The text is compared
        // only when both sides have a value, so one mismatch is reported once.
        EXPECT_EQ(line.program.has_value(), c.program != nullptr);
        if (c.program && line.program) {
            EXPECT_EQ(*line.program, c.program);
        }
        // No row is an error, even the odd ones such as "/S-2" or "/S" followed by a separate "5";
        // only an unknown option or a second plain path sets one.
        EXPECT_TRUE(line.error.empty());
    }
    EXPECT_TRUE(parse_command_line({"--help"}).show_help);
    EXPECT_TRUE(parse_command_line({"--version"}).show_version);
    EXPECT_FALSE(parse_command_line({"--bogus"}).error.empty());
    // Two plain paths are refused, while a single path after /R may hold spaces and further
    // switches as text.
    EXPECT_FALSE(parse_command_line({"a.orv", "b.orv"}).error.empty());
}

// Worked rows: a leading space is skipped and reading stops at the first non-digit, so " 42x"
// gives 42. Values wrap at 32 bits, so "-1" gives 0xFFFFFFFF and 4294967297 (2^32 + 1) gives 1.
// Empty or non-numeric text gives 0.
TEST(Settings, ProfileIntegers) {
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {{"3000", 3000},      {"", 0},   {"abc", 0},       {" 42x", 42},
                 {"-1", 0xFFFFFFFFu}, {"+7", 7}, {"4294967297", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(profile_integer(QString::fromUtf8(c.text)), c.value) << c.text;
}

// A root folder with the font file, a settings file and a machine of its own.
struct ShellTest : ::testing::Test {
    // The temporary folder is the shell's root; appending an empty element leaves a trailing
    // separator, so paths are built below as root + name.
    TempDir dir;
    std::string root = (dir.path() / "").string();
    // The machine belongs to the fixture and outlives each Shell, since several tests replace the
    // Shell while keeping m and its state.
    std::unique_ptr<Machine> owned = std::make_unique<Machine>();
    Machine& m = *owned;
    // The scripted dialogs record each message and each proposed folder, and answer the Open
    // dialog from program_answers. An empty list acts as a cancel, as the first trigger in
    // OpenCommand shows.
    test::ScriptedDialogs dialogs;
    std::unique_ptr<Shell> shell = std::make_unique<Shell>(m, dialogs);
    // StartUp and the Open command change the process's working folder, so the folder at
    // construction is kept for the destructor to restore.
    QString saved_cwd = QDir::currentPath();

    ShellTest() {
        // The font file comes from the build's output folder. Without it StartUp fails, as the
        // last case of StartUpFailuresShowTheirMessageAndFail shows.
        std::filesystem::copy_file(std::filesystem::path(ORV_BIN_DIR) / "mrvsim.dat",
                                   dir / "mrvsim.dat");
        // A stored frequency lets start-up use 1000 directly;
        // MissingFrequencyIsMeasuredAndWrittenBack removes the file to take the other path.
        write_settings("[CPU]\nFrequency=1000\n");
    }
    ~ShellTest() override {
        // The shell is destroyed first, while the working folder is still the one it left, and
        // only then is the folder put back.
        shell.reset();
        QDir::setCurrent(saved_cwd);
    }
    void write_settings(const std::string& text) { std::ofstream(dir / "orvo.ini") << text; }
    std::string settings_text() { return orv::test::read_text(dir / "orvo.ini"); }
    // Arguments go through the real parser, as a user's would. StartUp returns 0 on success and
    // START_UP_FAILED on a failure it reports.
    int start(std::vector<std::string> arguments = {}) {
        return shell->StartUp(parse_command_line(arguments), root);
    }
    Simulator& simulator() { return shell->simulator(); }
    DeviceWindow& window() { return shell->window(); }
    bool close_enabled() { return window().close_action()->isEnabled(); }
    bool reset_enabled() { return window().reset_action()->isEnabled(); }
    // Press and release are both sent synchronously with no modifiers, so the key is down and up
    // again before this returns. Code that needs a key still held sends only the press, as
    // FocusLossReleasesEveryKey does.
    void press_key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &release);
    }
    // Turns the host loop until the condition holds (at most about two seconds).
    template <typename Condition> bool loop_until(Condition condition) {
        // The condition is tested before every turn and once more after the last one, so the
        // result reflects the final state even when all 4000 turns were used.
        for (int i = 0; i < 4000 && !condition(); ++i) shell->loop().Turn();
        return condition();
    }
};

// A program that lights pixel (3, 2), waits for a key, then ends.
std::vector<uint8_t> wait_then_end() {
    // Arguments are pushed in order before sys calls a system function by its number; EXIT then
    // ends the program.
    Code code;
    code.push(3).push(2).push(1).sys(0x94); // DrawPoint(3, 2, 1)
    code.sys(0x81);                         // WaitKey
    code.op(Opcode::EXIT);
    return code.data();
}

TEST_F(ShellTest, MenuMatchesTheFileMenu) {
    ASSERT_EQ(start(), 0);
    QMenu* menu = window().file_menu();
    EXPECT_EQ(menu->title(), QStringLiteral("文件"));
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The running commands have a submenu of their own after the existing items.
    EXPECT_EQ(texts, (QStringList{"打开Morvane文件...", "关闭Morvane", "复位        F8", "设定",
                                  "运行", "-", "退出"}));
    // Item 3 of the File menu carries the options submenu that holds the two display toggles.
    QMenu* options = menu->actions().at(3)->menu();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->actions().at(0)->text(), QStringLiteral("隔行扫描"));
    EXPECT_EQ(options->actions().at(1)->text(), QStringLiteral("黑白"));
    EXPECT_FALSE(close_enabled());
    EXPECT_FALSE(reset_enabled());
    EXPECT_TRUE(window().open_action()->isEnabled());
    EXPECT_FALSE(window().interlaced_action()->isChecked());
    // Each trigger flips a checkable action, and the change reaches the simulator's presentation
    // at once, not at the next frame.
    window().interlaced_action()->trigger();
    EXPECT_TRUE(window().interlaced_action()->isChecked());
    EXPECT_TRUE(simulator().presentation().interlaced());
    // Two triggers cancel out, so black-and-white ends unchecked and off in the presentation as
    // well.
    window().black_and_white_action()->trigger();
    window().black_and_white_action()->trigger();
    EXPECT_FALSE(window().black_and_white_action()->isChecked());
    EXPECT_FALSE(simulator().presentation().black_and_white());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Pelliard"));
    // 435 by 585 is the unzoomed size; WindowTest checks the same size through WINDOW_WIDTH and
    // WINDOW_HEIGHT.
    EXPECT_EQ(window().size(), QSize(435, 585));
    // With no program, start-up leaves the machine paused and not running.
    EXPECT_TRUE(m.paused);
    EXPECT_FALSE(m.running);
}

TEST_F(ShellTest, AProgramThroughItsLife) {
    const auto program = test::write_program(dir, "game.orv", wait_then_end());
    // A path without /R is taken as the program, so it runs straight after start-up and Close and
    // Reset are enabled.
    ASSERT_EQ(start({program.string()}), 0);
    EXPECT_TRUE(m.running);
    EXPECT_EQ(simulator().presentation().picture_state(), PictureState::ProgramShown);
    EXPECT_TRUE(close_enabled());
    EXPECT_TRUE(reset_enabled());

    // It draws and waits; a frame shows the pixel.
    ASSERT_TRUE(loop_until([&] { return m.waiting_for_key; }));
    // The pixel appears only once a frame has been drawn, so it is waited for separately from the
    // key wait.
    ASSERT_TRUE(
        loop_until([&] { return test::lit_on(simulator().presentation().surface(), 3, 2); }));
    // A key ends it; the window goes back to the start picture with the items greyed.
    press_key(Qt::Key_Space);
    // Space is not a shell key, so it reaches the program's WaitKey and the program runs on to
    // EXIT.
    ASSERT_TRUE(loop_until([&] { return !m.running; }));
    EXPECT_EQ(simulator().presentation().picture_state(), PictureState::ProgramEnded);
    EXPECT_FALSE(close_enabled());
    EXPECT_FALSE(reset_enabled());
    EXPECT_TRUE(m.paused);

    // F8 restarts it although the item is greyed; the items stay greyed.
    press_key(Qt::Key_F8);
    // F8 goes through the key handler rather than the disabled item: pc is back at CODE_START and
    // the machine is unpaused, while the picture state stays ProgramEnded.
    EXPECT_TRUE(m.running);
    EXPECT_FALSE(m.paused);
    EXPECT_EQ(m.pc, CODE_START);
    EXPECT_FALSE(reset_enabled());
    EXPECT_EQ(simulator().presentation().picture_state(), PictureState::ProgramEnded);

    // Reset from the menu while it runs; then Close.
    ASSERT_TRUE(loop_until([&] { return m.waiting_for_key; }));
    // ResetCommand also clears waiting_for_key, so the restarted program has to reach WaitKey
    // again.
    simulator().ResetCommand();
    EXPECT_EQ(m.pc, CODE_START);
    EXPECT_FALSE(m.waiting_for_key);
    EXPECT_FALSE(close_enabled()); // a reset leaves the items as they were
    // Close, unlike the program's own end, returns the picture to NoProgram.
    simulator().CloseCommand();
    EXPECT_FALSE(m.running);
    EXPECT_EQ(simulator().presentation().picture_state(), PictureState::NoProgram);
}

TEST_F(ShellTest, F8BeforeAnyProgramDoesNothing) {
    ASSERT_EQ(start(), 0);
    press_key(Qt::Key_F8);
    EXPECT_FALSE(m.running);
    EXPECT_TRUE(m.paused);
    // F8 is neither acted on as a shell command nor passed on: the device keyboard must not hold
    // key 0x77 either.
    EXPECT_FALSE(simulator().keyboard().held(0x77)); // not a device key either
}

TEST_F(ShellTest, StartUpFailuresShowTheirMessageAndFail) {
    // A 15-byte file that starts with "ORV" is refused as not valid, while a missing file gets the
    // other message.
    orv::test::write_file(dir / "short.orv",
                          {'O', 'R', 'V', 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    orv::test::write_file(dir / "magic.orv", orv::test::program_bytes({0x00}));
    auto bad_magic = orv::test::read_file(dir / "magic.orv");
    // A valid program with byte 3 changed to 0x13 is refused, here given as a plain path without
    // /R.
    bad_magic[3] = 0x13;
    orv::test::write_file(dir / "magic.orv", bad_magic);
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"/R" + root + "missing.orv"}, "无法打开Morvane文件!"},
        {{"/R" + root + "short.orv"}, "不是有效的Morvane文件!"},
        {{root + "magic.orv"}, "不是有效的Morvane文件!"},
    };
    for (const auto& c : cases) {
        dialogs.messages.clear();
        // Each case builds a fresh Shell on the same machine and dialogs with the messages
        // cleared, so exactly one message per failed start is expected.
        shell = std::make_unique<Shell>(m, dialogs);
        EXPECT_EQ(start(c.arguments), START_UP_FAILED);
        EXPECT_EQ(dialogs.messages, QStringList{QString::fromUtf8(c.message)});
    }
    // The font file is removed only after the program cases, so those got past the font check.
    // With no program argument, the font message is then the only one.
    std::filesystem::remove(dir / "mrvsim.dat");
    dialogs.messages.clear();
    shell = std::make_unique<Shell>(m, dialogs);
    EXPECT_EQ(start(), START_UP_FAILED);
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("无法打字体文件mrvsim.dat!")});
}

TEST_F(ShellTest, OpenCommand) {
    const auto good = test::write_program(dir, "first.game.orv", wait_then_end());
    // This 16-byte header with 0x11 in byte 3 is refused by the Open command with a text different
    // from the one start-up uses.
    orv::test::write_file(dir / "bad.orv",
                          {'O', 'R', 'V', 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(start(), 0);
    const QString folder = QDir::currentPath();

    // program_answers is still empty, so the dialog counts as cancelled; the folder it proposed
    // was the working folder at that moment.
    window().open_action()->trigger(); // cancelled: nothing happens
    EXPECT_EQ(dialogs.proposed, QStringList{folder});
    EXPECT_FALSE(m.running);

    dialogs.program_answers = {QString::fromStdString(good.string())};
    window().open_action()->trigger();
    EXPECT_TRUE(m.running);
    EXPECT_TRUE(close_enabled());
    EXPECT_EQ(simulator().presentation().picture_state(), PictureState::ProgramShown);
    // Opening makes the program's folder the working folder. Both sides are canonical because the
    // temporary path may go through links.
    EXPECT_EQ(QDir::currentPath(), QDir(QString::fromStdString(root)).canonicalPath());
    ASSERT_TRUE(loop_until([&] { return m.waiting_for_key; }));
    // pc is noted while the program waits, so the failed opens below can be shown to leave it
    // where it was.
    const uint32_t pc = m.pc;

    // A file that fails the test leaves the running program as it was.
    dialogs.program_answers = {QString::fromStdString(root + "bad.orv")};
    window().open_action()->trigger();
    // The third proposal is the open program's path without its last extension: "first.game.orv"
    // gives root + "first.game", so only ".orv" is dropped.
    EXPECT_EQ(dialogs.proposed.at(2), QString::fromStdString(root + "first.game"));
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("不是有效的ORV文件!")});
    EXPECT_TRUE(m.running);
    EXPECT_TRUE(m.waiting_for_key);
    EXPECT_EQ(m.pc, pc);

    // A file that does not exist gives the open-failure message and keeps the current program
    // running.
    dialogs.program_answers = {QString::fromStdString(root + "gone.orv")};
    window().open_action()->trigger();
    EXPECT_EQ(dialogs.messages.last(), QStringLiteral("无法打开Morvane文件!"));
    EXPECT_TRUE(m.running);
}

TEST_F(ShellTest, DroppedProgramOpens) {
    const auto good = test::write_program(dir, "dropped.orv", wait_then_end());
    ASSERT_EQ(start(), 0);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(good.string()))});
    // A data object holding one local file URL of a valid program opens it, and proposed_program
    // becomes its path without ".orv".
    EXPECT_TRUE(window().OpenDropped(&data));
    EXPECT_TRUE(m.running);
    EXPECT_EQ(simulator().proposed_program(), QString::fromStdString(root + "dropped"));
}

TEST_F(ShellTest, MouseKeysHoldTheirKeyAndShowTheirPicture) {
    ASSERT_EQ(start(), 0);
    // The pressed picture is converted to the surface's 32-bit format so that regions compare
    // pixel for pixel.
    const QImage pressed =
        QImage(QStringLiteral(":/WQXMAINDOWN")).convertToFormat(QImage::Format_RGB32);
    // MouseKeyDown returns true when the point hits a key or button area; (40, 450) lies in Q's
    // area.
    EXPECT_TRUE(window().MouseKeyDown(40, 450));
    EXPECT_TRUE(simulator().keyboard().held('Q'));
    const QRect q(13, 438, 35, 29);
    EXPECT_EQ(simulator().presentation().surface().copy(q), pressed.copy(q));
    window().MouseKeyUp();
    // A press and release between two reads still report KEY_HELD once, so a short click is not
    // lost; the next read shows 0.
    EXPECT_EQ(simulator().keyboard().read()['Q'], KEY_HELD); // the tap is seen once
    EXPECT_EQ(simulator().keyboard().read()['Q'], 0);
    EXPECT_NE(simulator().presentation().surface().copy(q), pressed.copy(q));
    EXPECT_FALSE(window().MouseKeyDown(58, 450)); // between keys: moves the window
    EXPECT_TRUE(window().MouseKeyDown(60, 268));  // ON/OFF: a picture, no key
    window().MouseKeyUp();
    // After the ON/OFF press and release, no key anywhere in the state is set.
    const auto state = simulator().keyboard().read();
    EXPECT_TRUE(std::all_of(state.begin(), state.end(), [](uint8_t k) { return k == 0; }));
}

TEST_F(ShellTest, FocusLossReleasesEveryKey) {
    ASSERT_EQ(start(), 0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &press);
    // The first read takes in the press; Left stays held because no release was sent.
    simulator().keyboard().read();
    EXPECT_TRUE(simulator().keyboard().held(0x25));
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // A focus-out releases every held key, so a key whose release goes to another window does not
    // stay down.
    QCoreApplication::sendEvent(&window(), &out);
    EXPECT_FALSE(simulator().keyboard().held(0x25));
}

TEST_F(ShellTest, SettingsFileIsCreatedAndTheWorkingFolderSavedAtExit) {
    std::filesystem::remove(dir / "orvo.ini");
    // The file is recreated with 2000, which differs from the fixture's 1000, so the value read
    // back shows it was kept rather than replaced.
    write_settings("[CPU]\nFrequency=2000\n");
    std::filesystem::create_directory(dir / "games");
    const auto program = test::write_program(dir, "games/x.orv", wait_then_end());
    ASSERT_EQ(start({"/R" + program.string()}), 0);
    // Worked value: 2000 MHz over 60 frames a second is 2'000'000'000 / 60 = 33'333'333 cycles a
    // frame, with integer division.
    EXPECT_EQ(simulator().pacing().frame_cycles, 2'000'000'000u / 60);
    // The working folder changes only after start-up, so the ROM/Directory read back below shows
    // the folder as it was at Exit.
    QDir::setCurrent(QString::fromStdString((dir / "games").string()));
    window().exit_action()->trigger();
    // Exit requests the quit and stops the program; Run then returns 0 at once, and the settings
    // file is read back after it.
    EXPECT_TRUE(simulator().quit_requested());
    EXPECT_FALSE(m.running);
    EXPECT_EQ(shell->Run(), 0);
    QSettings written(QString::fromStdString((dir / "orvo.ini").string()), QSettings::IniFormat);
    EXPECT_EQ(written.value("ROM/Directory").toString(), QDir::currentPath());
    EXPECT_EQ(written.value("CPU/Frequency").toString(), QStringLiteral("2000"));

    // The next start makes that folder the working folder; a relative program path
    // still means the folder the simulator was started in.
    QDir::setCurrent(QString::fromStdString(dir.path().string()));
    // A fresh Shell reads the ROM/Directory written above and moves into it after opening the
    // program.
    shell = std::make_unique<Shell>(m, dialogs);
    ASSERT_EQ(start({"games/x.orv"}), 0);
    EXPECT_TRUE(m.running);
    EXPECT_EQ(QDir::currentPath(),
              QDir(QString::fromStdString((dir / "games").string())).canonicalPath());
}

TEST_F(ShellTest, MissingFrequencyIsMeasuredAndWrittenBack) {
    std::filesystem::remove(dir / "orvo.ini");
    ASSERT_EQ(start(), 0);
    // With no settings file, start-up creates one holding a [CPU] section.
    EXPECT_TRUE(std::filesystem::exists(dir / "orvo.ini"));
    const std::string text = settings_text();
    EXPECT_NE(text.find("[CPU]"), std::string::npos);
    QSettings written(QString::fromStdString((dir / "orvo.ini").string()), QSettings::IniFormat);
    // The frequency is stored in MHz: cycles_per_second is that number times 1'000'000.
    const uint32_t mhz = written.value("CPU/Frequency").toString().toUInt();
    EXPECT_GT(mhz, 0u);
    EXPECT_EQ(simulator().pacing().cycles_per_second, mhz * 1'000'000u);
}

TEST_F(ShellTest, ClosingTheWindowRunsExit) {
    const auto program = test::write_program(dir, "x.orv", wait_then_end());
    ASSERT_EQ(start({program.string()}), 0);
    // close() returns true, so the close event runs Exit (quit requested, program stopped) instead
    // of refusing the close.
    EXPECT_TRUE(window().close());
    EXPECT_TRUE(simulator().quit_requested());
    EXPECT_FALSE(m.running);
}

TEST_F(ShellTest, ScreenPictureIsTheLcdAtTwiceItsSize) {
    const auto program = test::write_program(dir, "x.orv", wait_then_end());
    ASSERT_EQ(start({program.string()}), 0);
    ASSERT_TRUE(
        loop_until([&] { return test::lit_on(simulator().presentation().surface(), 3, 2); }));
    // XDG_PICTURES_DIR points at the root so that the picture lands in root/pelliard/; the
    // variable is restored when this scope ends.
    const test::ScopedVariable pictures("XDG_PICTURES_DIR", root);
    const QString saved = window().SaveScreenPicture();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(saved.startsWith(QString::fromStdString(root) + "pelliard/pelliard-"));
    const QImage picture(saved);
    // The LCD is saved at twice its size, so lit pixel (3, 2) becomes the 2×2 block (6..7, 4..5).
    // Pixel (8, 4) comes from (4, 2), which stays background.
    ASSERT_EQ(picture.size(), QSize(320, 160));
    // Alpha is masked off so that only RGB is compared with the palette value.
    EXPECT_EQ(picture.pixel(6, 4) & 0xFFFFFF, NORMAL_COLOURS.lit);
    EXPECT_EQ(picture.pixel(7, 5) & 0xFFFFFF, NORMAL_COLOURS.lit);
    EXPECT_EQ(picture.pixel(8, 4) & 0xFFFFFF, NORMAL_COLOURS.background);
    // A second save in the same state gets another name, so the first file is kept.
    EXPECT_NE(window().SaveScreenPicture(), saved); // never overwrites
}

// A program that opens "out.dat" for writing, puts "K" in it, and waits for a key; the
// byte stays in the stream's buffer until the file is closed.
std::vector<uint8_t> write_then_wait() {
    Code code;
    // Worked layout: the 10 bytes go to 0x3000, where "out.dat" and its NUL fill 0x3000..0x3007
    // and "w" with its NUL starts at 0x3008, the two addresses pushed below.
    code.op(Opcode::INIT_DATA).u16(0x3000).u16(10);
    // The explicit length keeps the embedded NULs, which constructing from the literal alone would
    // cut at the first one.
    for (char c : std::string("out.dat\0w\0", 10)) code.byte(static_cast<uint8_t>(c));
    // 'K' is pushed before FileOpen's two arguments, so it stays below them on the stack for the
    // FilePutByte call that follows.
    code.push('K');
    code.push(0x3000).push(0x3008).sys(0xAE); // FileOpen(name, mode)
    code.sys(0xB7);                           // FilePutByte('K', handle)
    code.sys(0x81);                           // WaitKey
    code.op(Opcode::EXIT);
    return code.data();
}

TEST_F(ShellTest, EveryWayOutOfAProgramClosesItsFiles) {
    const auto program = test::write_program(dir, "writer.orv", write_then_wait());
    const auto other = test::write_program(dir, "other.orv", wait_then_end());
    const struct {
        const char* path;
        // Each case leaves the program one way; all of them expect slot 0 emptied and the buffered
        // byte written out.
        std::function<void(ShellTest&)> leave;
    } cases[] = {
        {"its end",
         [](ShellTest& t) {
             t.press_key(Qt::Key_A);
             t.loop_until([&] { return !t.m.running; });
         }},
        {"Close", [](ShellTest& t) { t.simulator().CloseCommand(); }},
        {"Reset", [](ShellTest& t) { t.press_key(Qt::Key_F8); }},
        {"Exit", [](ShellTest& t) { t.window().exit_action()->trigger(); }},
        {"closing the window", [](ShellTest& t) { t.window().close(); }},
        {"a new Open",
         [&](ShellTest& t) {
             t.dialogs.program_answers = {QString::fromStdString(other.string())};
             t.window().open_action()->trigger();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::remove(dir / "out.dat");
        // A fresh Shell for each case, since Exit and closing the window end the previous one.
        shell = std::make_unique<Shell>(m, dialogs);
        ASSERT_EQ(start({program.string()}), 0);
        ASSERT_TRUE(loop_until([&] { return m.waiting_for_key; }));
        // Slot 0 holds the program's open stream while it waits for a key.
        ASSERT_NE(m.files.slots[0], nullptr);
        // The file exists but is still empty, which proves the later "K" comes from the close and
        // not from an earlier flush.
        ASSERT_EQ(orv::test::read_text(dir / "out.dat"), ""); // still in the stream's buffer
        c.leave(*this);
        EXPECT_EQ(m.files.slots[0], nullptr);
        EXPECT_EQ(orv::test::read_text(dir / "out.dat"), "K");
    }
}

TEST_F(ShellTest, ALauncherHearsOfTheWindowEveryBreakAndTheEndAndResumes) {
    // Data "DATA" at 0x2000; in function 0x1234, line 7 then line 8; then the end.
    Code code;
    // The four bytes are data the launcher should receive in the COPY_DATA report.
    code.op(Opcode::INIT_DATA).u16(0x2000).u16(4).bytes({'D', 'A', 'T', 'A'});
    code.op(Opcode::FUNCTION_MARK).u24(0x1234);
    code.op(Opcode::LINE_MARK).u24(7).op(Opcode::LINE_MARK).u24(8);
    code.push(1).op(Opcode::EXIT);
    const auto program = test::write_program(dir, "marked.orv", code.data());

    link::LinkServer server;
    // listen binds a free port and returns it, with 0 meaning failure.
    const uint16_t port = server.listen();
    ASSERT_NE(port, 0);
    std::vector<link::Record> seen;
    // The launcher runs on its own thread because the shell's loop turns on this one; seen is read
    // only after join.
    std::thread launcher([&] {
        using namespace std::chrono_literals;
        if (!server.accept(10s)) return;
        while (std::optional<link::Record> record = server.receive(10s)) {
            seen.push_back(*record);
            if (record->message == link::MSG_BREAK_LINE) server.resume(-2); // every line
            if (record->message == link::MSG_BREAK_LINE && record->wparam == 8)
                server.resume(-1); // then run to the end
            // Every record is acknowledged, a break record only after its resume.
            server.acknowledge(*record);
            if (record->message == link::MSG_ENDED) break;
        }
    });
    // The port goes in /W and stop mode 7 in /S; the link is already up when StartUp returns, as
    // connected() shows.
    ASSERT_EQ(start({"/W" + std::to_string(port), "/S7", program.string()}), 0);
    EXPECT_TRUE(simulator().launcher().connected());
    ASSERT_TRUE(loop_until([&] { return !m.running; }));
    window().exit_action()->trigger();
    EXPECT_EQ(shell->Run(), 0);
    // join waits for the launcher, which stops after MSG_ENDED or after 10 s without a record.
    launcher.join();

    std::vector<uint32_t> messages;
    for (const link::Record& record : seen) messages.push_back(record.message);
    // A COPY_DATA report comes before each break line, so the launcher has the data before every
    // stop.
    EXPECT_EQ(messages,
              (std::vector<uint32_t>{link::MSG_STARTED, link::MSG_COPY_DATA, link::MSG_BREAK_LINE,
                                     link::MSG_COPY_DATA, link::MSG_BREAK_LINE, link::MSG_ENDED}));
    ASSERT_EQ(seen.size(), 6u);
    // STARTED and the first COPY_DATA carry the simulator's process id in wparam.
    const uint32_t id = static_cast<uint32_t>(::getpid());
    EXPECT_EQ(seen[0].wparam, id);
    EXPECT_EQ(seen[1].wparam, id);
    const std::vector<uint8_t>& report = seen[1].payload;
    // The report is an eight-byte header followed by 0x5000 bytes, with "DATA" expected at offset
    // 8, straight after the header.
    ASSERT_EQ(report.size(), 8u + 0x5000u);
    EXPECT_EQ(
        (std::vector<uint8_t>(report.begin(), report.begin() + 12)),
        (std::vector<uint8_t>{0x00, 0x00, 0x34, 0x12, 0x00, 0x50, 0x00, 0x00, 'D', 'A', 'T', 'A'}));
    // Break records carry the line number in wparam: 7 at index 2 and 8 at index 4.
    EXPECT_EQ(seen[2].wparam, 7u);
    EXPECT_EQ(seen[4].wparam, 8u);
    EXPECT_EQ(m.stop_mode, -1);
}

// A launcher with a key (in the environment, as orvdbg hands it over) that answers
// each break line with its acknowledgement and the resume in one write: the resume
// has come with the acknowledgement, and the simulator takes it without waiting for
// more bytes, through every break to the end.
TEST_F(ShellTest, AResumeThatCameWithTheAcknowledgementIsTakenAtOnce) {
    Code code;
    code.op(Opcode::FUNCTION_MARK).u24(0x21);
    for (uint32_t line = 1; line <= 5; ++line) code.op(Opcode::LINE_MARK).u24(line);
    code.push(1).op(Opcode::EXIT);
    const auto program = test::write_program(dir, "marked.orv", code.data());

    const std::string key = link::make_link_key();
    // The key is put in the environment before StartUp, which reads it there; the server's accept
    // is given the same key.
    ASSERT_EQ(setenv(link::LINK_KEY_VARIABLE, key.c_str(), 1), 0);
    link::LinkServer server;
    const uint16_t port = server.listen();
    ASSERT_NE(port, 0);
    std::vector<uint32_t> lines;
    std::thread launcher([&] {
        using namespace std::chrono_literals;
        if (!server.accept(10s, key)) return;
        while (std::optional<link::Record> record = server.receive(10s)) {
            // The acknowledgement is encoded first and the resume appended, so one send_bytes
            // carries both in that order.
            std::vector<uint8_t> answer = link::encode(record->acknowledgement());
            if (record->message == link::MSG_BREAK_LINE) {
                lines.push_back(record->wparam);
                const std::vector<uint8_t> resume =
                    link::encode({link::MSG_RESUME, 0xFFFFFFFEu, 0, {}});
                answer.insert(answer.end(), resume.begin(), resume.end());
            }
            server.send_bytes(answer);
            if (record->message == link::MSG_ENDED) break;
        }
    });
    // Wakes the loop now and then, so that a simulator that waits for ever at a break
    // fails the test instead of holding it.
    QTimer wake;
    // The 5 ms timer keeps events coming, so loop_until keeps turning even when nothing else would
    // wake the loop.
    wake.start(5);
    ASSERT_EQ(start({"/W" + std::to_string(port), "/S1", program.string()}), 0);
    // The key is removed once start-up has read it, so later tests start without one.
    unsetenv(link::LINK_KEY_VARIABLE);
    EXPECT_TRUE(simulator().launcher().connected());
    EXPECT_TRUE(loop_until([&] { return !m.running; }));
    window().exit_action()->trigger();
    EXPECT_EQ(shell->Run(), 0);
    launcher.join();
    // Each of the five lines broke exactly once and in order.
    EXPECT_EQ(lines, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    // No connection attempt was turned away, so the key matched.
    EXPECT_EQ(server.refused(), 0u);
}

// A program's file that cannot be written completely when it is closed, on a file
// system that holds 64 KiB (a file size limit here): every way out of the program
// tells the user in a message box.
TEST_F(ShellTest, AFileThatCannotBeWrittenAtItsCloseIsReported) {
    Code code;
    code.op(Opcode::INIT_DATA).u16(0x3000).u16(10);
    for (char c : std::string("out.dat\0w\0", 10)) code.byte(static_cast<uint8_t>(c));
    code.push(0x3000).push(0x3008).sys(0xAE).sys(0xD0); // FileOpen(name, mode): 0x80
    // Worked sizes: 60 KiB and then 8 KiB, 68 KiB in all. The first write stays under the 64 KiB
    // limit, and the second exceeds it only when the close flushes the buffer.
    for (uint32_t count : {60u * 1024, 8u * 1024})      // FileWrite: the second stays buffered
        code.push(0x8000).push(1).push(count).push(0x80).sys(0xB1).sys(0xD0);
    code.sys(0x81); // WaitKey
    code.op(Opcode::EXIT);
    const auto program = test::write_program(dir, "writer.orv", code.data());
    const struct {
        const char* path;
        std::function<void(ShellTest&)> leave;
    } cases[] = {
        {"its end",
         [](ShellTest& t) {
             t.press_key(Qt::Key_A);
             t.loop_until([&] { return !t.m.running; });
         }},
        {"Close", [](ShellTest& t) { t.simulator().CloseCommand(); }},
        {"Reset", [](ShellTest& t) { t.press_key(Qt::Key_F8); }},
        {"Exit", [](ShellTest& t) { t.window().exit_action()->trigger(); }},
    };
    rlimit saved{};
    // The current limits are kept so the soft limit can be set back afterwards.
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit drops to 64 KiB; the hard limit stays the same, so raising the soft
    // limit back to the saved value is allowed without privileges.
    const rlimit small{64 * 1024, saved.rlim_max};
    // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG instead of ending the
    // process, as POSIX specifies.
    const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        dialogs.messages.clear();
        std::filesystem::remove(dir / "out.dat");
        shell = std::make_unique<Shell>(m, dialogs);
        ASSERT_EQ(start({program.string()}), 0);
        // The limit is set only after StartUp, while the program runs towards WaitKey.
        setrlimit(RLIMIT_FSIZE, &small);
        ASSERT_TRUE(loop_until([&] { return m.waiting_for_key; }));
        EXPECT_TRUE(dialogs.messages.isEmpty());
        c.leave(*this);
        // The limit is put back as soon as the program has been left, before any check.
        setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_EQ(dialogs.messages.size(), 1);
        // The expected text names the canonical folder, handle 0x80 and the system's EFBIG
        // message.
        EXPECT_EQ(dialogs.messages[0],
                  QStringLiteral("文件没有写完！\nwriting ") +
                      QString::fromStdString(std::filesystem::canonical(dir.path()).string()) +
                      QStringLiteral("/out.dat (handle 0x80) failed when it was closed: ") +
                      QString::fromUtf8(std::strerror(EFBIG)) +
                      QStringLiteral("; data the program wrote was lost"));
    }
    // The previous handler is restored once, after all cases.
    std::signal(SIGXFSZ, saved_handler);
}

// SIGTERM (which orvdbg's q sends) and SIGINT end the simulator as its Exit command
// does: the program's files are closed, with what it wrote last.
TEST_F(ShellTest, ASignalClosesTheProgramsFilesAndEndsTheLoop) {
    const auto program = test::write_program(dir, "writer.orv", write_then_wait());
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(dir / "out.dat");
        shell = std::make_unique<Shell>(m, dialogs);
        ASSERT_EQ(start({program.string()}), 0);
        ASSERT_TRUE(loop_until([&] { return m.waiting_for_key; }));
        ASSERT_EQ(orv::test::read_text(dir / "out.dat"), ""); // still in the stream's buffer
        // The signal is raised before Run, so its effect has to be remembered until the loop
        // starts.
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_EQ(shell->Run(), 0); // the loop ends at the signal
        EXPECT_FALSE(m.running);
        // As at Exit, slot 0 is emptied and "K" reaches the file.
        EXPECT_EQ(m.files.slots[0], nullptr);
        EXPECT_EQ(orv::test::read_text(dir / "out.dat"), "K");
    }
}

TEST_F(ShellTest, WithoutALauncherABreakStaysStoppedUntilReset) {
    Code code;
    code.op(Opcode::LINE_MARK).u24(3).push(1).op(Opcode::EXIT);
    const auto program = test::write_program(dir, "marked.orv", code.data());
    // Connecting to port 1 fails, yet start-up still succeeds and the program runs.
    ASSERT_EQ(start({"/S3", "/W1", program.string()}), 0); // nothing listens on port 1
    EXPECT_FALSE(simulator().launcher().connected());
    // /S3 makes the line mark stop the program: it is paused but still running.
    ASSERT_TRUE(loop_until([&] { return m.paused; }));
    shell->loop().RunSlice(); // stopped: the loop has no work
    // nullopt means no work is counted down, so the loop would only wait for events.
    EXPECT_EQ(counts_until_work(m, simulator().pacing(), 0), std::nullopt);
    EXPECT_TRUE(m.running);
    EXPECT_TRUE(m.paused);
    // F8 leaves the stop and starts again from CODE_START.
    press_key(Qt::Key_F8);
    EXPECT_FALSE(m.paused);
    EXPECT_EQ(m.pc, CODE_START);
}

} // namespace
} // namespace orv::frontend
