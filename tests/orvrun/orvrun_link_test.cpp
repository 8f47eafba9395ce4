// The runner as a real process with a launcher on loopback: the launcher's key, breaks
// resumed in the same write as their acknowledgement, SIGINT and SIGTERM in every
// phase of the link, and the program's writes to a full file system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "lib/link/link_server.h"
#include "lib/testing/process.h"
#include "lib/testing/test_machine.h"

extern char** environ;

namespace orv::test {
namespace {

using namespace std::chrono_literals;

const std::string kRunner = std::string(ORV_BIN_DIR) + "/orvrun";

// The runner started with fork and exec: its standard error goes to a file, the
// environment gets extra variables, and the file size may be limited (a full disk).
class RunnerProcess {
public:
    RunnerProcess(const std::vector<std::string>& args, const std::filesystem::path& err_file,
                  const std::vector<std::string>& extra_environment = {},
                  std::optional<rlim_t> file_size_limit = std::nullopt)
        : err_file_(err_file) {
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ORV_LINK_KEY=", 13) != 0) env_text.push_back(*e);
        for (const std::string& extra : extra_environment) env_text.push_back(extra);
        std::vector<char*> envp;
        for (std::string& text : env_text) envp.push_back(text.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_text{kRunner};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& text : argv_text) argv.push_back(text.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) dup2(err, 2);
            if (file_size_limit) {
                signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
                const rlimit limit{*file_size_limit, *file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            execve(kRunner.c_str(), argv.data(), envp.data());
            _exit(127);
        }
    }
    ~RunnerProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The exit status, waiting at most the time given (a hung runner is killed: -1).
    int wait(std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            } else if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                status_ = -1;
            } else {
                std::this_thread::sleep_for(5ms);
            }
        }
        return *status_;
    }
    std::string err() const { return read_text(err_file_); }

private:
    std::filesystem::path err_file_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

Code& push_string(Code& code, const std::string& text) {
    code.op(Opcode::PUSH_STRING);
    for (char c : text) code.byte(static_cast<uint8_t>(c));
    return code.byte(0);
}

// Opens out.dat, puts 'Z' into it, then line 5 in function 0x77, then loops for ever.
std::vector<uint8_t> write_break_loop() {
    Code code;
    push_string(code, "out.dat");
    push_string(code, "w");
    code.sys(0xAE);                      // FileOpen
    code.push('Z').push(0x80).sys(0xB7); // FilePutByte
    code.op(Opcode::FUNCTION_MARK).u24(0x77);
    code.op(Opcode::LINE_MARK).u24(5);
    const uint32_t loop = code.here();
    code.op(Opcode::JUMP).u24(loop);
    return program_bytes(code.data());
}

// A signal while the runner waits on its launcher ends the run at once with the
// signal's status: the program's files closed, the outputs written, and the end
// record sent without waiting for the launcher, which here never answers again.
TEST(OrvrunLink, SignalsEndTheRunInEveryPhaseOfTheLink) {
    enum class Phase { StartUnanswered, ReportUnanswered, StoppedAtBreak };
    struct Case {
        const char* name;
        Phase phase;
        int signal;
        int status;
    };
    const Case cases[] = {
        {"start unacknowledged, SIGINT", Phase::StartUnanswered, SIGINT, 130},
        {"data report unacknowledged, SIGTERM", Phase::ReportUnanswered, SIGTERM, 143},
        {"stopped at a break, SIGINT", Phase::StoppedAtBreak, SIGINT, 130},
        {"stopped at a break, SIGTERM", Phase::StoppedAtBreak, SIGTERM, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "p.orv", write_break_loop());
        link::LinkServer server;
        const uint16_t port = server.listen();
        ASSERT_NE(port, 0);
        std::atomic<bool> in_phase{false};
        std::vector<link::Record> after; // what came once the phase was reached
        std::thread launcher([&] {
            if (!server.accept(20s)) return;
            const std::vector<uint32_t> answered =
                c.phase == Phase::StartUnanswered ? std::vector<uint32_t>{}
                : c.phase == Phase::ReportUnanswered
                    ? std::vector<uint32_t>{link::MSG_STARTED}
                    : std::vector<uint32_t>{link::MSG_STARTED, link::MSG_COPY_DATA,
                                            link::MSG_BREAK_LINE};
            const uint32_t last = c.phase == Phase::StartUnanswered    ? link::MSG_STARTED
                                  : c.phase == Phase::ReportUnanswered ? link::MSG_COPY_DATA
                                                                       : link::MSG_BREAK_LINE;
            while (std::optional<link::Record> record = server.receive(60s)) {
                if (in_phase) {
                    after.push_back(*record);
                    if (record->message == link::MSG_ENDED) return;
                    continue;
                }
                if (std::find(answered.begin(), answered.end(), record->message) != answered.end())
                    server.acknowledge(*record);
                if (record->message == last) in_phase = true;
            }
        });
        RunnerProcess runner({"--launcher", std::to_string(port), "--stop-mode", "5", "--root",
                              dir.path().string(), "--dump-state", (dir / "s.json").string(),
                              (dir / "p.orv").string()},
                             dir / "err.txt");
        for (int i = 0; i < 2000 && !in_phase; ++i) std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(in_phase);
        kill(runner.pid(), c.signal);
        const int status = runner.wait();
        launcher.join();
        const std::string err = runner.err();
        EXPECT_EQ(status, c.status) << err;
        EXPECT_NE(err.find("orvrun: stopped by "), std::string::npos) << err;
        ASSERT_EQ(after.size(), 1u); // the end, and no break line after an unanswered report
        EXPECT_EQ(after[0].message, link::MSG_ENDED);
        const std::string state = read_text(dir / "s.json");
        EXPECT_NE(state.find("\"end\": \"interrupted\""), std::string::npos) << state;
        if (c.phase != Phase::StartUnanswered) {
            EXPECT_EQ(read_text(dir / "out.dat"), "Z"); // closed, so written
        }
    }
}

// A launcher with a key: the runner hears it in its environment and sends it first;
// the launcher acknowledges each break and resumes it in the same write, and the run
// goes through every break to its end.
TEST(OrvrunLink, TheKeyGoesFirstAndResumesThatCameWithTheAcknowledgementCount) {
    TempDir dir;
    Code code;
    code.op(Opcode::FUNCTION_MARK).u24(0x12);
    for (uint32_t line = 1; line <= 20; ++line) code.op(Opcode::LINE_MARK).u24(line);
    code.op(Opcode::EXIT);
    write_file(dir / "p.orv", program_bytes(code.data()));
    const std::string key = link::make_link_key();
    link::LinkServer server;
    const uint16_t port = server.listen();
    ASSERT_NE(port, 0);
    std::vector<uint32_t> lines;
    bool ended = false;
    std::thread launcher([&] {
        if (!server.accept(20s, key)) return;
        while (std::optional<link::Record> record = server.receive(20s)) {
            std::vector<uint8_t> answer = link::encode(record->acknowledgement());
            if (record->message == link::MSG_BREAK_LINE) {
                lines.push_back(record->wparam);
                const std::vector<uint8_t> resume =
                    link::encode({link::MSG_RESUME, 0xFFFFFFFE, 0, {}});
                answer.insert(answer.end(), resume.begin(), resume.end());
            }
            server.send_bytes(answer);
            if (record->message == link::MSG_ENDED) {
                ended = true;
                return;
            }
        }
    });
    RunnerProcess runner(
        {"--launcher", std::to_string(port), "--stop-mode", "1", (dir / "p.orv").string()},
        dir / "err.txt", {"ORV_LINK_KEY=" + key});
    const int status = runner.wait();
    launcher.join();
    EXPECT_EQ(status, 0) << runner.err();
    EXPECT_EQ(server.refused(), 0u);
    std::vector<uint32_t> expected;
    for (uint32_t line = 1; line <= 20; ++line) expected.push_back(line);
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(ended);
}

// The program's writes on a file system that holds 64 KiB: with --warn the first
// failed write is reported with its reason, and a failure found when the program's
// files are closed at its end is reported in any case.
TEST(OrvrunFullDisk, FailedWritesAreReported) {
    const std::string reason = std::strerror(EFBIG); // the size limit's error
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<uint32_t> blocks; // FileWrite counts, one call each
        std::string before_file;      // what standard error says before the file's name
        std::string after_file;       // and after it
    };
    const Case cases[] = {
        {"a write found failing by the next, with --warn",
         {"--warn"},
         std::vector<uint32_t>(80, 1024),
         " FileWrite: writing ",
         " (handle 0x80) failed: "},
        {"the last data lost at the end",
         {},
         {60 * 1024, 8 * 1024},
         "orvrun: writing ",
         " (handle 0x80) failed when it was closed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Code code;
        push_string(code, "big.dat");
        push_string(code, "wb");
        code.sys(0xAE).sys(0xD0); // FileOpen: handle 0x80, dropped
        for (uint32_t count : c.blocks) {
            // FileWrite(buffer 0x8000, size 1, count, handle); the result is dropped.
            code.push(0x8000).push(1).push(count).push(0x80).sys(0xB1).sys(0xD0);
        }
        code.op(Opcode::EXIT);
        write_file(dir / "p.orv", program_bytes(code.data()));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--root", dir.path().string(), (dir / "p.orv").string()});
        RunnerProcess runner(args, dir / "err.txt", {}, rlim_t{64 * 1024});
        EXPECT_EQ(runner.wait(), 0);
        const std::string err = runner.err();
        const std::string file = (std::filesystem::canonical(dir.path()) / "big.dat").string();
        EXPECT_NE(err.find(c.before_file + file + c.after_file + reason +
                           "; data the program wrote was lost\n"),
                  std::string::npos)
            << err;
        EXPECT_LE(std::filesystem::file_size(dir / "big.dat"), 64u * 1024);
    }
}

} // namespace
} // namespace orv::test
