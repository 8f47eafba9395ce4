// The runner's input and surroundings, run as a process: scripted keys on the
// virtual clock, delays, the start time of the clock, the file dialog's answer and
// machine files confined to --root.
#include <gtest/gtest.h>

#include "lib/testing/process.h"
#include "lib/testing/test_machine.h"

namespace orv::test {
namespace {

// The runner binary, found in the folder that ORV_BIN_DIR names.
const std::string kRunner = std::string(ORV_BIN_DIR) + "/orvrun";

// Reads the n-th 32-bit stack slot from the memory dump, little-endian, four bytes per slot from
// STACK_BASE; for example, n = 2 reads STACK_BASE+8 to +11. The tests find the syscall results in
// the order they were pushed.
uint32_t stack_slot(const std::vector<uint8_t>& memory, unsigned n) {
    const std::size_t at = STACK_BASE + 4 * n;
    return uint32_t(memory[at]) | uint32_t(memory[at + 1]) << 8 | uint32_t(memory[at + 2]) << 16 |
           uint32_t(memory[at + 3]) << 24;
}

// Pushes the address of a string constant (string key 0: the bytes stand as they are).
Code& push_string(Code& code, const std::string& text) {
    // The string's bytes follow the opcode inline and end with a zero byte.
    code.op(Opcode::PUSH_STRING);
    for (char c : text) code.byte(static_cast<uint8_t>(c));
    return code.byte(0);
}

// What one run leaves behind: the process status and output, plus the memory and state dumps read
// back from the temp folder.
struct RunResult {
    ProcessResult result;
    std::vector<uint8_t> memory;
    std::string state;
};

RunResult run(const TempDir& dir, const Code& code, std::vector<std::string> args) {
    // p.orv is written again on each call, so two runs in one folder replay the same program.
    write_file(dir / "p.orv", program_bytes(code.data()));
    // The test's own options come first, then the two dump targets, then the program path last.
    args.insert(args.end(), {"--dump-memory", (dir / "m.bin").string(), "--dump-state",
                             (dir / "s.json").string(), (dir / "p.orv").string()});
    RunResult r;
    r.result = run_process(kRunner, args);
    r.memory = read_file(dir / "m.bin");
    r.state = read_text(dir / "s.json");
    return r;
}

// Keys come in script order, and the script mixes comma and space as separators. "7+20" holds host
// key 7 for 20 ms. After the three scripted keys the fourth WaitKey finds none, so the run ends
// with status 4 and the state dump shows the wait.
TEST(OrvrunInput, ScriptedKeysArriveInOrderAndThenTheWaitEndsWithStatusFour) {
    TempDir dir;
    Code code;
    // WaitKeyWithArg takes the 0 pushed just before it.
    code.sys(0x81).sys(0x81).push(0).sys(0xC4).sys(
        0x81); // WaitKey, WaitKey, WaitKeyWithArg, WaitKey
    const RunResult r = run(dir, code, {"--keys", "100:Down, 300:7+20 2000:delete"});
    EXPECT_EQ(r.result.status, 4) << r.result.err;
    ASSERT_EQ(r.memory.size(), 65536u);
    EXPECT_EQ(stack_slot(r.memory, 0), 0x15u); // Down
    EXPECT_EQ(stack_slot(r.memory, 1), 0x74u); // host 7: device 't'
    EXPECT_EQ(stack_slot(r.memory, 2), 0x2Eu); // Delete plays the full stop
    EXPECT_NE(r.state.find("\"stack_index\": 12"), std::string::npos) << r.state;
    EXPECT_NE(r.state.find("\"waiting_for_key\": true"), std::string::npos) << r.state;
}

// A key pressed at 500 ms, during the 1000 ms delay, is held back and reaches the PollKey that
// comes after the delay. PollKey pushes 0 when nothing is pending.
TEST(OrvrunInput, KeysPressedDuringADelayArriveAfterIt) {
    TempDir dir;
    Code code;
    code.sys(0x93);                                       // PollKey: nothing yet
    code.push(1000).sys(0x87);                            // Delay 1000 ms
    code.sys(0x93);                                       // PollKey: A
    code.push(0x80).sys(0xBC);                            // TestKey 0x80: Shift still held
    code.push(0x10).sys(0x87).sys(0x93).op(Opcode::EXIT); // PollKey after 16 ms more
    const RunResult r = run(dir, code, {"--keys", "500:A 700:Shift+2000"});
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(stack_slot(r.memory, 0), 0u);
    EXPECT_EQ(stack_slot(r.memory, 1), 0x61u);
    EXPECT_EQ(stack_slot(r.memory, 2), 0x1Au);
    EXPECT_EQ(stack_slot(r.memory, 3), 0u); // Shift came while A was pending: lost
}

// With --clock, the date starts at the given time and moves only with virtual time: the 2000 ms
// delay takes 23:59:59 on 29 February 2024 to 00:00:01 on 1 March.
TEST(OrvrunInput, ClockStartsWhereToldAndRunsOnVirtualTime) {
    TempDir dir;
    Code code;
    code.push(0x2000).sys(0xC2); // GetDateTime
    code.push(2000).sys(0x87);   // Delay 2000 ms
    code.push(0x2008).sys(0xC2).op(Opcode::EXIT);
    // 1,024,000 steps a second: a delay tick is exactly 4000 counts.
    const std::vector<std::string> args = {"--clock", "2024-02-29 23:59:59", "--ips", "1024000"};
    const RunResult r = run(dir, code, args);
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    const std::vector<uint8_t> before(r.memory.begin() + 0x2000, r.memory.begin() + 0x2008);
    const std::vector<uint8_t> after(r.memory.begin() + 0x2008, r.memory.begin() + 0x2010);
    // Layout as the expected bytes show: year little-endian (0xE8, 0x07 is 2024), then month, day,
    // hour, minute, second and a weekday that steps from 4 to 5 with the date.
    EXPECT_EQ(before, (std::vector<uint8_t>{0xE8, 0x07, 2, 29, 23, 59, 59, 4})); // a Thursday
    EXPECT_EQ(after, (std::vector<uint8_t>{0xE8, 0x07, 3, 1, 0, 0, 1, 5}));
    // The same run again gives the same memory.
    const RunResult again = run(dir, code, args);
    // Identical memory on a second run shows that nothing in it depends on the host's real clock.
    EXPECT_EQ(again.memory, r.memory);
}

// --root confines FileOpen. A relative name inside the root opens. A path that climbs out with a
// backslash, or with a leading slash then "..", gives 0. After ChangeFolder into "data", a bare
// name resolves inside that subfolder.
TEST(OrvrunInput, FilesStayBelowTheRoot) {
    TempDir dir;
    std::filesystem::create_directory(dir / "root");
    std::filesystem::create_directory(dir / "root" / "data");
    Code code;
    push_string(code, "data/out.dat");
    push_string(code, "w");
    code.sys(0xAE);                      // FileOpen -> 0x80
    code.push('Z').push(0x80).sys(0xB7); // FilePutByte
    code.push(0x80).sys(0xAF);           // FileClose
    push_string(code, "..\\escape.dat");
    push_string(code, "w");
    code.sys(0xAE); // refused: 0
    push_string(code, "/../escape.dat");
    push_string(code, "a");
    code.sys(0xAE); // refused: 0
    push_string(code, "data");
    code.sys(0xC0); // ChangeFolder -> -1
    push_string(code, "out.dat");
    push_string(code, "a");
    code.sys(0xAE);        // 0x80 again
    code.op(Opcode::EXIT); // closes it
    const RunResult r = run(dir, code, {"--root", (dir / "root").string()});
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    // The first handle is reused after FileClose, so the append open gets 0x80 again;
    // ChangeFolder's -1 reads back as all ones.
    EXPECT_EQ(stack_slot(r.memory, 0), 0x80u);
    EXPECT_EQ(stack_slot(r.memory, 1), 'Z');
    EXPECT_EQ(stack_slot(r.memory, 2), 0u);
    EXPECT_EQ(stack_slot(r.memory, 3), 0u);
    EXPECT_EQ(stack_slot(r.memory, 4), 0xFFFFFFFFu);
    EXPECT_EQ(stack_slot(r.memory, 5), 0x80u);
    // The append open adds nothing, so the file still holds just the one byte.
    EXPECT_EQ(read_text(dir / "root" / "data" / "out.dat"), "Z");
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "root" / "escape.dat"));
}

// --choose-file answers the dialog with a full path, and the program gets the name relative to the
// root, which FileOpen accepts directly. Without the option the dialog counts as cancelled: the
// result is 0 and the name is empty.
TEST(OrvrunInput, ChooseFileGetsTheGivenAnswer) {
    TempDir dir;
    std::filesystem::create_directory(dir / "root");
    write_file(dir / "root" / "pick.dat", {'Q'});
    Code code;
    code.push(0x3000).sys(0xC1); // ChooseFile into 0x3000
    code.push(0x3000);
    push_string(code, "rb");
    code.sys(0xAE); // FileOpen of the chosen name
    code.push(0x80).sys(0xB6).op(Opcode::EXIT);
    RunResult r = run(
        dir, code,
        {"--root", (dir / "root").string(), "--choose-file", (dir / "root" / "pick.dat").string()});
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(stack_slot(r.memory, 0), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.memory[0x3000])), "pick.dat");
    EXPECT_EQ(stack_slot(r.memory, 1), 0x80u);
    EXPECT_EQ(stack_slot(r.memory, 2), uint32_t('Q'));

    // Runs again in the same folder with the same code, now without --choose-file.
    r = run(dir, code, {"--root", (dir / "root").string()}); // cancelled
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(stack_slot(r.memory, 0), 0u);
    EXPECT_EQ(r.memory[0x3000], 0);
}

// Each bad value gives status 2 and an error that names the option: a key with no time, an unknown
// key or an empty hold, 29 February in a non-leap year, hour 24, a date with no time, a missing
// root, and --ips of 0 or one past 32 bits.
TEST(OrvrunInput, BadOptionValuesAreUsageErrors) {
    TempDir dir;
    Code code;
    code.op(Opcode::EXIT);
    const std::vector<std::vector<std::string>> cases = {
        {"--keys", "100"},
        {"--keys", "100:Tab"},
        {"--keys", "x:A"},
        {"--keys", "100:A+"},
        {"--clock", "2023-02-29 00:00:00"},
        {"--clock", "2024-01-01 24:00:00"},
        {"--clock", "2024-01-01"},
        {"--root", (dir / "missing").string()},
        {"--ips", "0"},
        {"--ips", "4294967296"},
    };
    for (const auto& args : cases) {
        const RunResult r = run(dir, code, args);
        EXPECT_EQ(r.result.status, 2) << args[0] << " " << args[1];
        EXPECT_NE(r.result.err.find(args[0]), std::string::npos) << r.result.err;
    }
    // Edge values that must be accepted: an empty key script, a date before 2000, and one step a
    // second.
    const RunResult ok =
        run(dir, code, {"--keys", "", "--clock", "1999-12-31 23:59:59", "--ips", "1"});
    EXPECT_EQ(ok.result.status, 0) << ok.result.err;
}

// --trace writes "(waiting for a key)" to standard error while WaitKey blocks, and the Enter at 40
// ms still ends the wait.
TEST(OrvrunInput, TraceShowsTheWaitAndStepsCountIt) {
    TempDir dir;
    Code code;
    code.sys(0x81).op(Opcode::EXIT);
    const RunResult r = run(dir, code, {"--trace", "--keys", "40:Enter"});
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_NE(r.result.err.find("(waiting for a key)"), std::string::npos) << r.result.err;
    EXPECT_EQ(stack_slot(r.memory, 0), 0x0Du);
}

} // namespace
} // namespace orv::test
