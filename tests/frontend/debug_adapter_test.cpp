// The simulator as a debug adapter, in process: "--dap" on the command line, the paused
// mark on the case, and the adapter on a pair of pipes driven through the host loop (the
// launched program held until configurationDone, the stop at the entry with its mark, a
// pause of a running program, the program's end, the client's disconnect, no other
// program opened from the window during the session).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>

#include "apps/pelliard/command_line.h"
#include "apps/pelliard/debug_adapter.h"
#include "apps/pelliard/device_window.h"
#include "apps/pelliard/host_loop.h"
#include "apps/pelliard/presentation.h"
#include "apps/pelliard/shell.h"
#include "apps/pelliard/simulator.h"
#include "lib/device/key_areas.h"
#include "lib/testing/test_machine.h"
#include "tests/frontend/frontend_support.h"

namespace orv::frontend {
namespace {

using Json = nlohmann::json;
using orv::test::Code;
using orv::test::TempDir;

TEST(CommandLine, DebugAdapter) {
    const CommandLine plain = parse_command_line({"--dap"});
    EXPECT_TRUE(plain.dap);
    EXPECT_TRUE(plain.error.empty());
    const CommandLine with_stop = parse_command_line({"/S0", "--dap"});
    EXPECT_TRUE(with_stop.dap);
    EXPECT_EQ(with_stop.stop_mode, 0);
    EXPECT_TRUE(with_stop.error.empty());
    // The launch request names the program; a launcher would fight the client.
    for (const std::vector<std::string>& refused : {std::vector<std::string>{"--dap", "game.orv"},
                                                    {"--dap", "/Rgame.orv"},
                                                    {"--dap", "/W9000"}})
        EXPECT_FALSE(parse_command_line(refused).error.empty()) << refused[0] << " " << refused[1];
    EXPECT_FALSE(parse_command_line({}).dap);
}

bool intersects(const QRect& rect, const PictureRect& key) {
    return rect.intersects(QRect(key.left, key.top, key.width, key.height));
}

TEST(PausedMark, DrawnOnTheCaseOnlyAndTakenAwayWhole) {
    const QRect mark = paused_mark_rect();
    EXPECT_FALSE(mark.intersects(lcd_rect()));
    EXPECT_TRUE(QRect(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT).contains(mark));
    EXPECT_TRUE(window_outline().containsPoint(mark.topLeft(), Qt::OddEvenFill));
    EXPECT_TRUE(window_outline().containsPoint(mark.bottomRight(), Qt::OddEvenFill));
    EXPECT_FALSE(intersects(mark, key_picture_rect(on_off_area())));
    for (int i = 0; i < FUNCTION_KEYS; ++i)
        EXPECT_FALSE(intersects(mark, key_picture_rect(function_key_area(i)))) << i;
    for (int row = 0; row < MAIN_ROWS; ++row)
        for (int column = 0; column < MAIN_COLUMNS; ++column)
            EXPECT_FALSE(intersects(mark, key_picture_rect(main_key_area(row, column))));

    std::array<uint8_t, 1600> screen{};
    screen[0] = 0xF0;
    Presentation presentation;
    presentation.SetPictureState(PictureState::ProgramShown);
    presentation.RepaintWindow(screen.data());
    const QImage plain = presentation.surface().copy();

    EXPECT_EQ(presentation.ShowPausedMark(QStringLiteral("game.c:14")), mark);
    EXPECT_TRUE(presentation.paused_mark_shown());
    const QImage marked = presentation.surface().copy();
    int changed = 0;
    for (int y = 0; y < WINDOW_HEIGHT; ++y)
        for (int x = 0; x < WINDOW_WIDTH; ++x) {
            if (marked.pixel(x, y) == plain.pixel(x, y)) continue;
            ASSERT_TRUE(mark.contains(x, y)) << x << "," << y;
            ++changed;
        }
    EXPECT_GT(changed, mark.width() * mark.height() / 2);

    // The same place again changes nothing; another place redraws the mark.
    EXPECT_TRUE(presentation.ShowPausedMark(QStringLiteral("game.c:14")).isEmpty());
    EXPECT_EQ(presentation.ShowPausedMark(QStringLiteral("game.c:15")), mark);
    EXPECT_NE(presentation.surface(), marked);
    presentation.ShowPausedMark(QStringLiteral("game.c:14"));
    EXPECT_EQ(presentation.surface(), marked);
    // A whole repaint keeps it; hiding gives back the case as it was.
    presentation.RepaintWindow(screen.data());
    EXPECT_EQ(presentation.surface(), marked);
    EXPECT_EQ(presentation.HidePausedMark(), mark);
    EXPECT_EQ(presentation.surface(), plain);
    EXPECT_TRUE(presentation.HidePausedMark().isEmpty());
}

// The simulator started with --dap in a root folder of its own, its adapter on two
// pipes, and the client's end of them.
struct AdapterTest : ::testing::Test {
    TempDir dir;
    std::string root = (dir.path() / "").string();
    std::unique_ptr<Machine> owned = std::make_unique<Machine>();
    Machine& m = *owned;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<Shell> shell = std::make_unique<Shell>(m, dialogs);
    int to_adapter[2] = {-1, -1};
    int from_adapter[2] = {-1, -1};
    std::string input;
    std::vector<Json> received;
    int next_seq = 1;

    AdapterTest() {
        std::filesystem::copy_file(std::filesystem::path(ORV_BIN_DIR) / "mrvsim.dat",
                                   dir / "mrvsim.dat");
        std::ofstream(dir / "orvo.ini") << "[CPU]\nFrequency=1000\n";
        EXPECT_EQ(::pipe2(to_adapter, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(from_adapter, O_CLOEXEC | O_NONBLOCK), 0);
        EXPECT_EQ(shell->StartUp(parse_command_line({"--dap"}), root), 0);
        shell->ServeDebugAdapter(to_adapter[0], from_adapter[1]);
    }
    ~AdapterTest() override {
        // The end of the input lets the adapter's reader finish before the pipes close.
        ::close(to_adapter[1]);
        if (shell) {
            for (int i = 0; i < 200 && !shell->simulator().quit_requested(); ++i) turn();
            for (int i = 0; i < 5; ++i) turn();
            shell.reset();
        }
        for (int fd : {to_adapter[0], from_adapter[0], from_adapter[1]}) ::close(fd);
    }

    void send(const std::string& command, Json arguments = Json::object()) {
        const std::string body = Json{
            {"seq", next_seq++},
            {"type", "request"},
            {"command", command},
            {"arguments",
             std::move(arguments)}}.dump();
        const std::string frame =
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        ASSERT_EQ(::write(to_adapter[1], frame.data(), frame.size()), ssize_t(frame.size()));
    }
    // Takes the whole messages the adapter has written.
    void read_messages() {
        char bytes[4096];
        for (ssize_t n; (n = ::read(from_adapter[0], bytes, sizeof bytes)) > 0;)
            input.append(bytes, size_t(n));
        for (;;) {
            const size_t end = input.find("\r\n\r\n");
            if (end == std::string::npos) return;
            const size_t length = std::stoul(input.substr(input.find(':') + 1));
            if (input.size() < end + 4 + length) return;
            received.push_back(Json::parse(input.substr(end + 4, length)));
            input.erase(0, end + 4 + length);
        }
    }
    // One turn as the host loop's Run takes it; a timer bounds a sleep of the loop.
    void turn() {
        QTimer::singleShot(20, [] {});
        shell->loop().Turn();
        if (DebugAdapter* adapter = shell->debug_adapter()) adapter->AfterTurn();
    }
    // Turns the loop until the adapter has written the message that matches.
    std::optional<Json> wait_for(const std::function<bool(const Json&)>& match) {
        for (int i = 0; i < 400; ++i) {
            read_messages();
            for (size_t k = 0; k < received.size(); ++k)
                if (match(received[k])) {
                    Json found = received[k];
                    received.erase(received.begin() + std::ptrdiff_t(k));
                    return found;
                }
            turn();
        }
        return std::nullopt;
    }
    std::optional<Json> response(const std::string& command) {
        return wait_for([&](const Json& j) { return j.value("command", "") == command; });
    }
    std::optional<Json> event(const std::string& name) {
        return wait_for([&](const Json& j) { return j.value("event", "") == name; });
    }
    // initialize and launch of a program, answered.
    void launch(const std::filesystem::path& program, bool stop_on_entry) {
        send("initialize", {{"adapterID", "morvane"}});
        ASSERT_TRUE(response("initialize"));
        send("launch", {{"program", program.string()}, {"stopOnEntry", stop_on_entry}});
        const std::optional<Json> launched = response("launch");
        ASSERT_TRUE(launched);
        ASSERT_TRUE(launched->value("success", false)) << launched->dump();
    }
    bool mark_shown() { return shell->simulator().presentation().paused_mark_shown(); }
};

// DrawPoint(3, 2, 1), then the end.
std::vector<uint8_t> draw_then_end() {
    Code code;
    code.push(3).push(2).push(1).sys(0x94);
    code.op(Opcode::EXIT);
    return code.data();
}

TEST_F(AdapterTest, HeldUntilConfiguredThenStopsAtEntryWithTheMarkAndRunsToTheEnd) {
    launch(test::write_program(dir, "draw.orv", draw_then_end()), true);
    EXPECT_TRUE(m.running);
    // Without debug information the client hears why variables are missing.
    const std::optional<Json> note = event("output");
    ASSERT_TRUE(note);
    EXPECT_NE(note->at("body").at("output").get<std::string>().find("draw.dbg"), std::string::npos);
    // Breakpoints may still come: the program does not start before configurationDone.
    for (int i = 0; i < 20; ++i) turn();
    EXPECT_EQ(m.pc, uint32_t(CODE_START));
    EXPECT_FALSE(mark_shown());

    send("configurationDone");
    ASSERT_TRUE(response("configurationDone"));
    const std::optional<Json> stopped = event("stopped");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->at("body").at("reason"), "entry");
    for (int i = 0; i < 20; ++i) turn();
    EXPECT_EQ(m.pc, uint32_t(CODE_START));
    EXPECT_TRUE(mark_shown());
    EXPECT_TRUE(shell->window().windowTitle().contains(QStringLiteral("paused")));

    send("continue", {{"threadId", 1}});
    const std::optional<Json> exited = event("exited");
    ASSERT_TRUE(exited);
    EXPECT_EQ(exited->at("body").at("exitCode"), 0);
    EXPECT_TRUE(event("terminated"));
    EXPECT_FALSE(m.running);
    EXPECT_FALSE(mark_shown());
    EXPECT_EQ(shell->window().windowTitle(), QStringLiteral("Pelliard"));

    // The client's disconnect is the Exit command.
    EXPECT_FALSE(shell->simulator().quit_requested());
    send("disconnect");
    EXPECT_TRUE(response("disconnect"));
    EXPECT_TRUE(shell->simulator().quit_requested());
}

TEST_F(AdapterTest, PauseOfARunningProgramShowsTheMarkUntilItRunsAgain) {
    Code code;
    const uint32_t loop = code.here();
    code.op(Opcode::JUMP).u24(loop);
    launch(test::write_program(dir, "spin.orv", code.data()), false);
    send("configurationDone");
    ASSERT_TRUE(response("configurationDone"));
    for (int i = 0; i < 20; ++i) turn();
    EXPECT_FALSE(m.paused);
    EXPECT_FALSE(mark_shown());

    send("pause", {{"threadId", 1}});
    const std::optional<Json> stopped = event("stopped");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->at("body").at("reason"), "pause");
    EXPECT_TRUE(m.paused);
    EXPECT_TRUE(mark_shown());

    // A reset (F8) restarts the program, but the session still holds it.
    shell->simulator().ResetCommand();
    for (int i = 0; i < 5; ++i) turn();
    EXPECT_TRUE(m.running);
    EXPECT_TRUE(m.paused);
    EXPECT_TRUE(mark_shown());

    send("continue", {{"threadId", 1}});
    ASSERT_TRUE(response("continue"));
    for (int i = 0; i < 5; ++i) turn();
    EXPECT_FALSE(m.paused);
    EXPECT_FALSE(mark_shown());
}

TEST_F(AdapterTest, TheSimulatorEndingTellsTheClient) {
    launch(test::write_program(dir, "draw.orv", draw_then_end()), true);
    send("configurationDone");
    ASSERT_TRUE(event("stopped"));
    shell->simulator().ExitCommand(); // the window's Exit, or a signal
    shell->loop().Run();
    shell->ShutDown();
    // The reader meets the input's end before the adapter goes (no event is handled in
    // between, so the adapter still counts the client as there).
    ::close(to_adapter[1]);
    to_adapter[1] = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shell.reset();
    read_messages();
    const auto named = [&](const char* name) {
        return std::any_of(received.begin(), received.end(),
                           [&](const Json& j) { return j.value("event", "") == name; });
    };
    EXPECT_TRUE(named("exited"));
    EXPECT_TRUE(named("terminated"));
}

TEST_F(AdapterTest, LaunchArgumentsSetTheRootFolderAndTheSeed) {
    send("initialize", {{"adapterID", "morvane"}});
    ASSERT_TRUE(response("initialize"));
    const auto program = test::write_program(dir, "draw.orv", draw_then_end());
    std::filesystem::create_directory(dir / "files");
    const std::string root_before = m.files.root_folder;
    // Refused arguments leave the machine as it was; the reasons are the runner's words.
    const std::pair<Json, std::string> refusals[] = {
        {Json{{"root", (dir / "nowhere").string()}},
         "root: not a folder: " + (dir / "nowhere").string()},
        {Json{{"seed", "-1"}}, "seed: not a number from 0 to 4294967295: -1"},
        {Json{{"seed", 4294967296}}, "seed: not a number from 0 to 4294967295: 4294967296"},
    };
    for (const auto& [bad, reason] : refusals) {
        Json arguments = bad;
        arguments["program"] = program.string();
        send("launch", arguments);
        const std::optional<Json> refused = response("launch");
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->value("success", true)) << bad.dump();
        EXPECT_EQ(refused->value("message", ""), reason);
        EXPECT_FALSE(m.running);
        EXPECT_EQ(m.files.root_folder, root_before);
    }
    send("launch", {{"program", program.string()},
                    {"root", (dir / "files").string()},
                    {"seed", "0x3039"}, // 12345, in the runner's hex form
                    {"keys", "0.5:Enter"}});
    const std::optional<Json> launched = response("launch");
    ASSERT_TRUE(launched);
    ASSERT_TRUE(launched->value("success", false)) << launched->dump();
    EXPECT_EQ(m.files.root_folder, std::filesystem::canonical(dir / "files").string() + "/");
    EXPECT_EQ(m.files.current_folder, m.files.root_folder);
    EXPECT_EQ(m.clock.random_seed, 12345u);
    // The notes were written during the launch, before its response.
    read_messages();
    bool keys_noted = false;
    for (const Json& message : received)
        if (message.value("event", "") == "output")
            keys_noted |= message.at("body").at("output").get<std::string>().find("'keys'") !=
                          std::string::npos;
    EXPECT_TRUE(keys_noted);
}

TEST_F(AdapterTest, AProgramThatCannotBeOpenedFailsTheLaunchWithoutAMessageBox) {
    send("initialize", {{"adapterID", "morvane"}});
    ASSERT_TRUE(response("initialize"));
    send("launch", {{"program", (dir / "missing.orv").string()}});
    const std::optional<Json> launched = response("launch");
    ASSERT_TRUE(launched);
    EXPECT_FALSE(launched->value("success", true));
    EXPECT_NE(launched->value("message", "").find("missing.orv: cannot open the file"),
              std::string::npos);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_FALSE(m.running);
}

// The session's breakpoints and debug information belong to the launched program: the
// window may not put another one under them.
TEST_F(AdapterTest, NoOtherProgramOpensFromTheWindowWhileTheClientDebugs) {
    Code code;
    const uint32_t loop = code.here();
    code.op(Opcode::JUMP).u24(loop);
    const auto spin = test::write_program(dir, "spin.orv", code.data());
    const auto other = test::write_program(dir, "other.orv", draw_then_end());
    DeviceWindow& window = shell->window();
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(other.string()))});
    EXPECT_TRUE(window.open_action()->isEnabled()); // before a launch, as ever

    launch(spin, false);
    send("configurationDone");
    ASSERT_TRUE(response("configurationDone"));
    EXPECT_FALSE(window.open_action()->isEnabled());

    // Neither the Open command (from a shortcut or a menu shown before) nor a drop
    // replaces the program: the dialog does not even show.
    dialogs.program_answers.push_back(QString::fromStdString(other.string()));
    shell->simulator().OpenProgramFile();
    EXPECT_TRUE(dialogs.proposed.isEmpty());
    EXPECT_FALSE(window.OpenDropped(&dropped));
    EXPECT_FALSE(window.note_label()->isHidden());
    EXPECT_TRUE(dialogs.messages.isEmpty());
    for (int i = 0; i < 20; ++i) turn();
    EXPECT_TRUE(m.running); // still the spinning program: the other would have ended
    EXPECT_EQ(m.pc, loop);

    // Closed from the window, the client hears of the end; still nothing else opens
    // until it disconnects, which ends the simulator.
    shell->simulator().CloseCommand();
    ASSERT_TRUE(event("exited"));
    ASSERT_TRUE(event("terminated"));
    EXPECT_FALSE(window.open_action()->isEnabled());
    EXPECT_FALSE(window.OpenDropped(&dropped));
    EXPECT_FALSE(m.running);
    send("disconnect");
    EXPECT_TRUE(response("disconnect"));
    EXPECT_TRUE(shell->simulator().quit_requested());
}

// A launch during the Open dialog (its event loop serves the client) wins: the file
// chosen afterwards is not opened.
TEST_F(AdapterTest, ALaunchDuringTheOpenDialogKeepsItsProgram) {
    Code code;
    const uint32_t loop = code.here();
    code.op(Opcode::JUMP).u24(loop);
    const auto spin = test::write_program(dir, "spin.orv", code.data());
    const auto other = test::write_program(dir, "other.orv", draw_then_end());
    dialogs.while_choosing = [&] { launch(spin, false); };
    dialogs.program_answers.push_back(QString::fromStdString(other.string()));
    shell->simulator().OpenProgramFile();
    EXPECT_EQ(dialogs.proposed.size(), 1);
    ASSERT_NE(shell->debug_adapter()->session(), nullptr);
    send("configurationDone");
    ASSERT_TRUE(response("configurationDone"));
    for (int i = 0; i < 5; ++i) turn();
    EXPECT_TRUE(m.running);
    EXPECT_EQ(m.pc, loop);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(AdapterTest, TheClientGoingAwayEndsTheSimulator) {
    send("initialize", {{"adapterID", "morvane"}});
    ASSERT_TRUE(response("initialize"));
    ::close(to_adapter[1]);
    to_adapter[1] = -1;
    for (int i = 0; i < 200 && !shell->simulator().quit_requested(); ++i) turn();
    EXPECT_TRUE(shell->simulator().quit_requested());
}

} // namespace
} // namespace orv::frontend
