// How the runner reports the end of a run: the end line, the state dump's end and
// time, outputs that cannot be written, standard output as a file, frames and timed
// screenshots, and a clean stop on SIGINT and SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "lib/testing/process.h"
#include "lib/testing/test_machine.h"

// Passed to posix_spawn so the runner inherits this process's environment.
extern char** environ;

namespace orv::test {
namespace {

const std::string kRunner = std::string(ORV_BIN_DIR) + "/orvrun";

Code& push_string(Code& code, const std::string& text) {
    code.op(Opcode::PUSH_STRING);
    for (char c : text) code.byte(static_cast<uint8_t>(c));
    return code.byte(0);
}

// The largest possible delay, then a jump back to the start, so only a limit or a signal ends the
// run.
Code delay_loop() { // Delay(0xFFFFFFFF) for ever
    Code code;
    code.push(0xFFFFFFFF).sys(0x87).op(Opcode::JUMP).u24(CODE_START);
    return code;
}

// One way for a run to end: its program, extra options, the expected exit status, and the text
// looked for in the end line and the state dump.
struct EndCase {
    const char* name;
    Code code;
    std::vector<std::string> args;
    int status;
    std::string line; // a part of the end line
    std::string end;  // the state dump's end
    std::string ms;   // the state dump's virtual_ms
};

// Each way of ending has its own exit status, end line and "end" value in the state. The same
// arguments with --quiet keep the status but print nothing to standard error.
TEST(OrvrunReport, EndLineAndStateSayHowTheRunEnded) {
    Code ends;
    // Three steps: the push, the Delay syscall and EXIT.
    ends.push(1000).sys(0x87).op(Opcode::EXIT); // Delay 1000 ms (exactly 256 ticks)
    Code loop;
    loop.op(Opcode::JUMP).u24(CODE_START);
    Code waits;
    waits.push(1000).sys(0x87).sys(0x81).sys(0x81); // Delay 1000 ms, WaitKey, WaitKey
    // Exit 0 for a normal end, 3 for either limit, 4 for a program left waiting. The step-limit
    // loop has no delay, so 256 steps take 0 ms. The 2.5 s limit falls inside the delay after two
    // steps. The 0.001 s limit is reached between steps of the plain loop.
    const std::vector<EndCase> cases = {
        {"ended",
         ends,
         {"--ips", "1024000"},
         0,
         "the program ended after 3 steps and 1000 ms",
         "ended",
         "1000"},
        {"step limit",
         loop,
         {"--steps", "256"},
         3,
         "step limit reached: 256 steps at 0 ms",
         "step_limit",
         "0"},
        {"time limit",
         delay_loop(),
         {"--time", "2.5"},
         3,
         "time limit reached: 2500 ms after 2 steps",
         "time_limit",
         "2500"},
        {"time limit between steps",
         loop,
         {"--time", "0.001"},
         3,
         "time limit reached: 1 ms after 1000 steps",
         "time_limit",
         "1"},
        // A is seen at the first display frame from 1200 ms on; the second wait begins
        // right after.
        {"waiting",
         waits,
         {"--ips", "1024000", "--keys", "1200:A"},
         4,
         "the program waits for a key since 121",
         "waiting_for_key",
         ""},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "p.orv", program_bytes(c.code.data()));
        std::vector<std::string> args = c.args;
        args.insert(args.end(),
                    {"--dump-state", (dir / "s.json").string(), (dir / "p.orv").string()});
        const ProcessResult r = run_process(kRunner, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find("orvrun: " + c.line), std::string::npos) << r.err;
        const std::string state = read_text(dir / "s.json");
        EXPECT_NE(state.find("\"end\": \"" + c.end + "\""), std::string::npos) << state;
        // An empty ms skips the check; the waiting case does not fix its virtual time.
        if (!c.ms.empty()) {
            // virtual_ms is matched with the closing brace after it, so "1000" cannot match a
            // longer number.
            EXPECT_NE(state.find("\"virtual_ms\": " + c.ms + "}"), std::string::npos) << state;
        }

        // --quiet goes at the front; everything else is unchanged.
        args.insert(args.begin(), "--quiet");
        const ProcessResult quiet = run_process(kRunner, args);
        EXPECT_EQ(quiet.status, c.status);
        EXPECT_EQ(quiet.err, "");
    }
}

// Each output option fails the same way for a full device, a missing folder and a directory. The
// system's reason is printed, the run still ends normally, and the exit status becomes 1.
TEST(OrvrunReport, AnOutputThatCannotBeWrittenGivesItsReasonAndStatusOne) {
    TempDir dir;
    Code code;
    code.op(Opcode::EXIT);
    write_file(dir / "p.orv", program_bytes(code.data()));
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"/dev/full", "No space left on device"},
        {(dir / "missing" / "out").string(), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
    };
    for (const char* option :
         {"--dump-memory", "--dump-state", "--screenshot", "--screenshot-at"}) {
        for (const auto& [path, reason] : targets) {
            SCOPED_TRACE(std::string(option) + " " + path);
            // --screenshot-at needs TIME:PATH; time 0 takes it at the start.
            const std::string value = std::string(option) == "--screenshot-at" ? "0:" + path : path;
            const ProcessResult r = run_process(kRunner, {option, value, (dir / "p.orv").string()});
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("cannot write " + path + ": " + reason), std::string::npos)
                << r.err;
            // One step, since the program is only EXIT.
            EXPECT_NE(r.err.find("orvrun: the program ended after 1 steps"), std::string::npos)
                << r.err;
        }
    }
}

// The shell opens the log for appending (>>) and hands it to the runner as standard output.
// "before" must survive at the start, so writing to "-" must not truncate or reopen the file.
// Arguments: $0 is "sh", $1 the log, $2 the runner, $3 the program.
TEST(OrvrunReport, DashIsStandardOutputAndIsNotTruncated) {
    TempDir dir;
    Code code;
    code.op(Opcode::EXIT);
    write_file(dir / "p.orv", program_bytes(code.data()));
    const std::string log = (dir / "log").string();
    const ProcessResult r = run_process(
        "/bin/sh", {"-c", "echo before > \"$1\"; \"$2\" --dump-state - \"$3\" >> \"$1\"", "sh", log,
                    kRunner, (dir / "p.orv").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = read_text(dir / "log");
    // rfind with position 0 is a starts-with test: the state follows directly after the earlier
    // line.
    EXPECT_EQ(text.rfind("before\n{\"pc\": 17,", 0), 0u) << text;
    EXPECT_NE(text.find("\"end\": \"ended\""), std::string::npos) << text;

    // A screenshot to "-" writes the PNG to standard output and makes no file named "-".
    const ProcessResult png = run_process(kRunner, {"--screenshot", "-", (dir / "p.orv").string()});
    EXPECT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.out.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "-"));
}

// Each output option takes "-". The memory dump is exactly 65536 bytes and starts with zeros. The
// state starts with its pc field. Both screenshot options start with the PNG signature.
TEST(OrvrunReport, EveryOutputFileTakesDashForStandardOutput) {
    TempDir dir;
    Code code;
    code.op(Opcode::EXIT);
    write_file(dir / "p.orv", program_bytes(code.data()));
    const std::string png_signature("\x89PNG\r\n\x1A\n", 8);
    struct Case {
        std::vector<std::string> options;
        std::size_t size; // of the whole output; 0: not fixed
        std::string start;
    };
    const std::vector<Case> cases = {
        {{"--dump-memory", "-"}, 65536, std::string(16, '\0')},
        {{"--dump-state", "-"}, 0, "{\"pc\": 17,"},
        {{"--screenshot", "-"}, 0, png_signature},
        {{"--screenshot-at", "0:-"}, 0, png_signature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0]);
        std::vector<std::string> args = c.options;
        args.push_back((dir / "p.orv").string());
        const ProcessResult r = run_process(kRunner, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, c.start.size()), c.start);
        if (c.size != 0) {
            EXPECT_EQ(r.out.size(), c.size);
        }
        // Checked in the current folder, where a file named "-" would appear if the dash were
        // taken as a file name.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "-"));
    }
}

// Lights the first eight pixels after 100 ms, puts them out after 200 ms, ends after
// 300 ms.
Code blinking() {
    Code code;
    code.push(100).sys(0x87);
    // INIT_DATA writes one byte of 0xFF at SCREEN_MEMORY: one byte covers the eight pixels.
    code.op(Opcode::INIT_DATA).u16(SCREEN_MEMORY).u16(1).byte(0xFF);
    code.push(100).sys(0x87);
    code.op(Opcode::INIT_DATA).u16(SCREEN_MEMORY).u16(1).byte(0x00);
    code.push(100).sys(0x87).op(Opcode::EXIT);
    return code;
}

// --frames writes a PNG each time the screen changes, numbered from 1 with six digits. Screenshots
// given out of time order are still taken at their own times: 50 ms before the pixels light, 150
// ms while they are lit.
TEST(OrvrunReport, FramesHoldEveryChangedScreenAndScreenshotsComeOnTime) {
    TempDir dir;
    write_file(dir / "p.orv", program_bytes(blinking().data()));
    const auto frames = dir / "frames";
    const ProcessResult r =
        run_process(kRunner, {"--frames", frames.string(), "--screenshot-at",
                              "150:" + (dir / "lit.png").string(), "--screenshot-at",
                              "50:" + (dir / "dark.png").string(), (dir / "p.orv").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto frame = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", n);
        // The checks below take an empty result for a frame that was not written.
        return read_file(frames / name);
    };
    // The first frame, the lit one, the dark one again: three.
    ASSERT_FALSE(frame(3).empty());
    EXPECT_TRUE(frame(4).empty());
    // Frame 1 is dark, frame 2 lit, frame 3 dark again and equal to frame 1.
    EXPECT_NE(frame(1), frame(2));
    EXPECT_EQ(frame(1), frame(3));
    EXPECT_EQ(read_file(dir / "dark.png"), frame(1));
    EXPECT_EQ(read_file(dir / "lit.png"), frame(2));

    // Every 60th frame only: the first (at 0 ms), then 1 s later the program is over.
    std::filesystem::remove_all(frames);
    // With --frames-every 60 only every 60th display frame is a candidate; the program is over at
    // 300 ms, long before the second one.
    const ProcessResult sparse = run_process(
        kRunner, {"--frames", frames.string(), "--frames-every", "60", (dir / "p.orv").string()});
    EXPECT_EQ(sparse.status, 0) << sparse.err;
    EXPECT_FALSE(frame(1).empty());
    EXPECT_TRUE(frame(2).empty());

    // A folder that cannot be made stops the runner before the program starts.
    const ProcessResult no_folder =
        run_process(kRunner, {"--frames", "/dev/null/frames", (dir / "p.orv").string()});
    EXPECT_EQ(no_folder.status, 1);
    EXPECT_NE(no_folder.err.find("--frames: cannot make the folder /dev/null/frames"),
              std::string::npos)
        << no_folder.err;
}

// A screenshot time after the run's end is not written. The runner names it, with the time the run
// stopped, and exits with 1.
TEST(OrvrunReport, AScreenshotAfterTheEndIsReportedMissing) {
    TempDir dir;
    write_file(dir / "p.orv", program_bytes(blinking().data()));
    const ProcessResult r =
        run_process(kRunner, {"--screenshot-at", "5000:" + (dir / "late.png").string(),
                              (dir / "p.orv").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("late.png not written: the run stopped at 2"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "late.png"));
}

// Starts the runner, waits until it has its stop handlers, sends the signal and
// collects how it ended.
ProcessResult run_and_signal(const std::vector<std::string>& args, int signal) {
    // A status is set only if the runner exits normally; if the pipe or the spawn fails, this
    // default result is returned.
    ProcessResult result;
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The runner's standard error goes into the pipe, and its copy of the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    std::vector<char*> argv{const_cast<char*>(kRunner.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kRunner.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once; otherwise the read loop would never see end of file.
    close(err_pipe[1]);
    if (spawned != 0) {
        close(err_pipe[0]);
        return result;
    }
    // The caught-signals mask in /proc shows when the handlers are in place.
    const auto handled = [pid, signal] {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        return 0ull;
    };
    // Polls every 10 ms for up to 5 s; after that the signal is sent anyway.
    for (int i = 0; i < 500 && !handled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A further 100 ms, so the signal lands while the program loops and not during start-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // well into the run
    kill(pid, signal);
    char buffer[4096];
    ssize_t n;
    // Reads until end of file, which comes when the runner exits and its end of the pipe closes.
    while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0)
        result.err.append(buffer, static_cast<size_t>(n));
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// Even when interrupted, the runner flushes and closes the program's open file, so out.dat holds
// 'Z'. The state says interrupted and not running, and the end screenshot is written. The status
// is 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM.
TEST(OrvrunReport, SignalsStopTheRunCleanly) {
    struct Case {
        int signal;
        int status;
        const char* name;
    };
    for (const Case& c : {Case{SIGINT, 130, "SIGINT"}, Case{SIGTERM, 143, "SIGTERM"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Opens out.dat, puts a byte in it (still in the file's buffer) and loops.
        Code code;
        push_string(code, "out.dat");
        push_string(code, "w");
        code.sys(0xAE);
        code.push('Z').push(0x80).sys(0xB7);
        const uint32_t loop = code.here();
        code.op(Opcode::JUMP).u24(loop);
        write_file(dir / "p.orv", program_bytes(code.data()));
        const ProcessResult r = run_and_signal(
            {"--root", dir.path().string(), "--dump-state", (dir / "s.json").string(),
             "--screenshot", (dir / "end.png").string(), (dir / "p.orv").string()},
            c.signal);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(std::string("orvrun: stopped by ") + c.name + " after "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_text(dir / "out.dat"), "Z");
        const std::string state = read_text(dir / "s.json");
        EXPECT_NE(state.find("\"end\": \"interrupted\""), std::string::npos) << state;
        EXPECT_NE(state.find("\"running\": false"), std::string::npos) << state;
        EXPECT_FALSE(read_file(dir / "end.png").empty());
    }
}

// Key script errors are usage errors (status 2), each with a message naming the fault.
TEST(OrvrunReport, KeyScriptErrorsNameTheFault) {
    TempDir dir;
    Code code;
    code.op(Opcode::EXIT);
    write_file(dir / "p.orv", program_bytes(code.data()));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"100:Tab", "unknown key \"Tab\"; the keys are A-Z, 0-9, F1-F6, Up, Down"},
        {"100:A+0", "a key must be held 1 ms or more"},
        {"100;A", "expected TIME:KEY or TIME:KEY+HOLD"},
    };
    for (const auto& [script, message] : cases) {
        const ProcessResult r = run_process(kRunner, {"--keys", script, (dir / "p.orv").string()});
        EXPECT_EQ(r.status, 2) << script; // a usage error
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    // Every documented separator.
    const ProcessResult ok = run_process(
        kRunner, {"--keys", "100:A,200:B\t300:C\n400:D 500:E+1", (dir / "p.orv").string()});
    EXPECT_EQ(ok.status, 0) << ok.err;
}

} // namespace
} // namespace orv::test
