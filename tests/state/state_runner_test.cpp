// orvrun's save states across processes: a run of N steps saved with --save-state,
// loaded by a new process with --load-state and run on, must end exactly as one run
// of the same length (memory, screen, registers, end line and every file below the
// root), for every example program, for random programs, with files open, in a
// delay and in a key wait at the save.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/state/state.h"
#include "lib/testing/process.h"
#include "lib/testing/test_machine.h"
#include "syslib/system_functions.h"
#include "vm/loader.h"

namespace orv {
namespace {

using test::Code;
using test::ProcessResult;
using test::TempDir;

const std::string kRunner = std::string(ORV_BIN_DIR) + "/orvrun";
const std::string kExamples = std::string(ORV_BIN_DIR) + "/examples";
const std::string kPrograms = ORV_STATE_TEST_PROGRAMS;

const std::vector<std::string> kCommon = {"--clock", "2026-03-04 05:06:07"};
// Keys for every example that reads them: Enter starts and ends games, arrows move,
// digits and Esc (twice ends the key check).
const std::string kKeys = "150:Enter 400:Down 650:Right 800:5+120 1100:Enter 1400:Up 1650:Left "
                          "1900:Space 2300:Enter 2700:1 2900:Esc 3000:Esc";

// Everything a run leaves: memory, screen, the state dump, standard error, and the
// files below its root.
struct Outcome {
    std::vector<uint8_t> memory;
    std::vector<uint8_t> screen;
    std::string state;
    std::string err;
    std::map<std::string, std::vector<uint8_t>> files;
};

std::map<std::string, std::vector<uint8_t>> files_below(const std::filesystem::path& root) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        files[name] =
            entry.is_regular_file() ? test::read_file(entry.path()) : std::vector<uint8_t>{'/'};
    }
    return files;
}

std::size_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return std::size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// The arguments of a run with every output, then the program.
ProcessResult run_with_outputs(const TempDir& out, const std::filesystem::path& root,
                               std::vector<std::string> args, const std::string& program,
                               const std::string& tag, Outcome& outcome) {
    const std::string memory = (out / (tag + ".mem")).string();
    const std::string screen = (out / (tag + ".png")).string();
    const std::string state = (out / (tag + ".json")).string();
    args.insert(args.end(), {"--root", root.string(), "--dump-memory", memory, "--screenshot",
                             screen, "--dump-state", state, program});
    ProcessResult r = test::run_process(kRunner, args);
    outcome.memory = test::read_file(memory);
    outcome.screen = test::read_file(screen);
    outcome.state = test::read_text(state);
    outcome.err = r.err;
    outcome.files = files_below(root);
    return r;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Split {
    std::string saved_state; // the state dump of the run that saved
    std::map<std::string, std::vector<uint8_t>> saved_files;
    Outcome whole;
};

// One run of `total` steps against a run of `first` steps that saves its state, and a
// new process that loads it and runs to `total`. prepare makes a root's files.
Split expect_split_matches_whole(const std::string& program, uint64_t first, uint64_t total,
                                 const std::vector<std::string>& extra,
                                 const std::function<void(const std::filesystem::path&)>& prepare) {
    SCOPED_TRACE(program + " saved at " + std::to_string(first) + " of " + std::to_string(total));
    TempDir out;
    const std::filesystem::path whole_root = out / "whole";
    const std::filesystem::path split_root = out / "split";
    std::filesystem::create_directory(whole_root);
    std::filesystem::create_directory(split_root);
    prepare(whole_root);
    prepare(split_root);
    const std::string state_file = (out / "s.state").string();
    const std::vector<std::string> args = joined(kCommon, extra);

    Split split;
    const ProcessResult whole =
        run_with_outputs(out, whole_root, joined(args, {"--steps", std::to_string(total)}), program,
                         "whole", split.whole);
    Outcome saved;
    const ProcessResult save =
        run_with_outputs(out, split_root,
                         joined(args, {"--steps", std::to_string(first), "--save-state",
                                       std::to_string(first) + ":" + state_file}),
                         program, "saved", saved);
    EXPECT_EQ(save.status, 3) << save.err; // the step limit, right after the save
    split.saved_state = saved.state;
    split.saved_files = saved.files;
    Outcome loaded;
    const ProcessResult load = run_with_outputs(
        out, split_root,
        joined(args, {"--load-state", state_file, "--steps", std::to_string(total)}), program,
        "loaded", loaded);

    EXPECT_EQ(load.status, whole.status) << load.err;
    EXPECT_EQ(loaded.err, split.whole.err);
    EXPECT_EQ(loaded.state, split.whole.state);
    EXPECT_TRUE(loaded.memory == split.whole.memory) << "memory differs";
    EXPECT_TRUE(loaded.screen == split.whole.screen) << "screen differs";
    EXPECT_EQ(loaded.files.size(), split.whole.files.size());
    for (const auto& [name, bytes] : split.whole.files) {
        const auto it = loaded.files.find(name);
        if (it == loaded.files.end())
            ADD_FAILURE() << name << " is missing";
        else
            EXPECT_TRUE(it->second == bytes)
                << name << " differs: " << it->second.size() << " bytes after the load, "
                << bytes.size() << " in one run; first difference at "
                << first_difference(it->second, bytes);
    }
    return split;
}

// The number after "key": in a state dump.
uint64_t dumped(const std::string& state, const std::string& key) {
    const std::size_t at = state.find("\"" + key + "\": ");
    if (at == std::string::npos) return UINT64_MAX;
    return std::stoull(state.substr(at + key.size() + 4));
}

void nothing(const std::filesystem::path&) {}

TEST(StateRunner, EveryExampleGoesOnAsIfNeverStopped) {
    std::vector<std::string> programs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kExamples))
        if (entry.path().extension() == ".orv") programs.push_back(entry.path().string());
    ASSERT_GE(programs.size(), 10u);
    const auto with_folders = [](const std::filesystem::path& root) {
        std::filesystem::create_directory(root / "snake"); // its high score goes there
    };
    for (const std::string& program : programs) {
        // How long it runs with the keys: the save comes at two fifths of that.
        TempDir probe;
        const ProcessResult r = test::run_process(
            kRunner, joined(kCommon, {"--keys", kKeys, "--steps", "300000", "--root",
                                      probe.path().string(), "--dump-state", "-", program}));
        const uint64_t steps = dumped(r.out, "steps");
        ASSERT_NE(steps, UINT64_MAX) << program << ": " << r.err;
        ASSERT_GE(steps, 10u) << program;
        expect_split_matches_whole(program, steps * 2 / 5, 300000, {"--keys", kKeys}, with_folders);
    }
}

// A program of random statements in an endless loop: arithmetic on globals, drawing,
// text, the random generator, short delays, key polls and a file it reads and writes.
class RandomProgram {
public:
    explicit RandomProgram(uint32_t seed) : random_(seed) {}

    Code make() {
        Code c;
        set(c, HANDLE, [&] {
            c.op(Opcode::PUSH_STRING);
            for (char ch : std::string("rand.dat")) c.byte(uint8_t(ch));
            c.byte(0);
            c.op(Opcode::PUSH_STRING).bytes({'w', '+', 0});
            c.sys(0xAE); // FileOpen
        });
        const uint32_t loop = c.here();
        for (unsigned n = 20 + pick(30); n > 0; --n) statement(c);
        c.op(Opcode::JUMP).u24(loop);
        return c;
    }

private:
    static constexpr uint16_t GLOBALS = 0x2000; // eight dwords
    static constexpr uint16_t HANDLE = 0x2020;

    uint16_t global() { return uint16_t(GLOBALS + 4 * pick(8)); }
    uint32_t pick(uint32_t n) { return random_() % n; }

    // A value pushed: a small number or a global.
    void value(Code& c, uint32_t below) {
        if (pick(3) == 0)
            c.op(Opcode::LOAD_DWORD).u16(global());
        else
            c.op(Opcode::PUSH_WORD).u16(pick(below));
    }
    template <typename Push> void set(Code& c, uint16_t address, Push push_value) {
        c.op(Opcode::PUSH_BYTE).byte(0).op(Opcode::REF_DWORD_IDX).u16(address);
        push_value();
        c.op(Opcode::STORE).sys(0xD0);
    }
    void call(Code& c, uint8_t function, std::initializer_list<uint32_t> ranges) {
        for (uint32_t below : ranges) value(c, below);
        c.sys(function);
    }

    void statement(Code& c) {
        switch (pick(12)) {
        case 0:
        case 1: {
            static constexpr Opcode kOps[] = {Opcode::ADD, Opcode::SUB, Opcode::MUL,
                                              Opcode::XOR, Opcode::AND, Opcode::OR};
            set(c, global(), [&] {
                c.op(Opcode::LOAD_DWORD).u16(global());
                value(c, 1000);
                c.op(kOps[pick(6)]);
            });
            break;
        }
        case 2: set(c, global(), [&] { c.sys(0x90); }); break;  // Random
        case 3: call(c, 0x94, {160, 80, 3}); break;             // DrawPoint
        case 4: call(c, 0x96, {160, 80, 160, 80, 0x44}); break; // DrawLine
        case 5: call(c, 0x8B, {160, 80, 160, 80, 0x44}); break; // FillBox
        case 6: call(c, 0x98, {160, 80, 20, 2, 3}); break;      // DrawCircle
        case 7: call(c, 0x80, {128}); break;                    // PrintChar
        case 8: call(c, 0x87, {30}); break;                     // Delay
        case 9: set(c, global(), [&] { c.sys(0x93); }); break;  // PollKey
        case 10: call(c, 0x92, {7, 27}); break;                 // SetCursor
        case 11:
            // FilePutByte, FileSeek or FileGetByte on the open file.
            switch (pick(3)) {
            case 0:
                value(c, 256);
                c.op(Opcode::LOAD_DWORD).u16(HANDLE).sys(0xB7).sys(0xD0);
                break;
            case 1:
                c.op(Opcode::LOAD_DWORD).u16(HANDLE);
                value(c, 40);
                c.op(Opcode::PUSH_BYTE).byte(uint8_t(pick(3))).sys(0xB2).sys(0xD0);
                break;
            default: set(c, global(), [&] { c.op(Opcode::LOAD_DWORD).u16(HANDLE).sys(0xB6); });
            }
            break;
        }
    }

    std::mt19937 random_;
};

TEST(StateRunner, RandomProgramsGoOnAsIfNeverStopped) {
    TempDir programs;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const std::string program = (programs / ("r" + std::to_string(seed) + ".orv")).string();
        test::write_file(program, test::program_bytes(RandomProgram(seed).make().data()));
        std::mt19937 random(seed * 31);
        const uint64_t first = 1 + random() % 20000;
        expect_split_matches_whole(program, first, 30000, {"--keys", "20:A 45:Enter+30 90:B"},
                                   nothing);
    }
}

void prepare_files(const std::filesystem::path& root) {
    std::filesystem::create_directory(root / "sub");
    test::write_file(root / "in.txt", {'h', 'e', 'l', 'l', 'o'});
    test::write_file(root / "sub" / "rec.dat", std::vector<uint8_t>(16, '.'));
}

// The steps a program takes to its end (or up to 1,000,000).
uint64_t steps_to_end(const std::string& program, const std::vector<std::string>& extra) {
    TempDir root;
    prepare_files(root.path());
    const ProcessResult r =
        test::run_process(kRunner, joined(joined(kCommon, extra),
                                          {"--steps", "1000000", "--root", root.path().string(),
                                           "--dump-state", "-", program}));
    return dumped(r.out, "steps");
}

TEST(StateRunner, FilesOpenAtTheSaveAreWrittenOn) {
    const std::string program = kPrograms + "/files.orv";
    const uint64_t steps = steps_to_end(program, {});
    ASSERT_LT(steps, 1'000'000u);
    // Saves before and after the program changes folder and opens rec.dat, halfway.
    for (const uint64_t first : {steps / 5, steps * 4 / 5}) {
        const Split split =
            expect_split_matches_whole(program, first, 1'000'000, {}, prepare_files);
        // out.txt was open and partly written at the save, and the program ends.
        const std::size_t at_save = split.saved_files.at("out.txt").size();
        EXPECT_GT(at_save, 0u);
        EXPECT_LT(at_save, split.whole.files.at("out.txt").size());
        EXPECT_NE(split.whole.state.find("\"end\": \"ended\""), std::string::npos);
    }
}

// What a save finds the program doing after a number of steps: the state written by
// orvrun, read back into a machine here.
struct SavedCondition {
    uint32_t delay_count = 0;
    bool waiting_for_key = false;
};

SavedCondition condition_at(const std::string& program, uint64_t steps,
                            const std::vector<std::string>& extra) {
    TempDir root;
    prepare_files(root.path());
    const std::string state_file = (root / "s.state").string();
    const ProcessResult r = test::run_process(
        kRunner, joined(joined(kCommon, extra), {"--steps", std::to_string(steps), "--save-state",
                                                 std::to_string(steps) + ":" + state_file, "--root",
                                                 root.path().string(), program}));
    EXPECT_EQ(r.status, 3) << r.err;
    test::TestMachine t;
    t.m.files.root_folder = root.path().string() + "/";
    EXPECT_EQ(load_program(t.m, program), LoadResult::Loaded);
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    EXPECT_TRUE(state::load_state_file(state_file, t.m, clock, error, notes)) << error;
    close_all_files(t.m);
    EXPECT_EQ(clock.steps, steps);
    return {t.m.delay_count, t.m.waiting_for_key};
}

// The first step count from `from` on at which a save finds the program in the
// condition, by saving at each in turn.
uint64_t first_step_where(const std::string& program, uint64_t from,
                          const std::vector<std::string>& extra,
                          const std::function<bool(const SavedCondition&)>& condition) {
    for (uint64_t steps = from; steps < from + 200; ++steps)
        if (condition(condition_at(program, steps, extra))) return steps;
    ADD_FAILURE() << "no such step after " << from;
    return from;
}

TEST(StateRunner, SavedInADelay) {
    const std::string program = kPrograms + "/delay.orv";
    const uint64_t first = first_step_where(
        program, 500, {}, [](const SavedCondition& saved) { return saved.delay_count > 1; });
    const Split split = expect_split_matches_whole(program, first, 1'000'000, {}, nothing);
    EXPECT_NE(split.whole.state.find("\"end\": \"ended\""), std::string::npos);
}

TEST(StateRunner, SavedInAKeyWait) {
    const std::string program = kPrograms + "/keywait.orv";
    const std::vector<std::string> keys = {"--keys", "100:A 400:B 700:Enter 1500:1"};
    // Past the first two keys, waiting for the third.
    const uint64_t first = first_step_where(
        program, 60, keys, [&](const SavedCondition& saved) { return saved.waiting_for_key; });
    const uint64_t later =
        first_step_where(program, first + 40, keys,
                         [&](const SavedCondition& saved) { return saved.waiting_for_key; });
    // Runs to the end of the keys: both end waiting for a key that cannot come, and
    // say since when in their end line.
    for (const uint64_t at : {first, later}) {
        const Split split = expect_split_matches_whole(program, at, 1'000'000, keys, nothing);
        EXPECT_NE(split.whole.state.find("\"end\": \"waiting_for_key\""), std::string::npos);
    }
}

// What the program wrote last before a step limit stops it with the file open reaches
// the file as it was written, whatever the runner does before it exits.
TEST(StateRunner, AFileOpenAtTheStepLimitIsWrittenOutWhole) {
    TempDir dir;
    const ProcessResult r = test::run_process(
        kRunner, joined(kCommon, {"--steps", "3000", "--root", dir.path().string(), "--dump-memory",
                                  (dir / "m").string(), "--screenshot", (dir / "s.png").string(),
                                  kPrograms + "/delay.orv"}));
    ASSERT_EQ(r.status, 3) << r.err;
    const std::string log = test::read_text(dir / "steps.log");
    ASSERT_GT(log.size(), 10u);
    for (std::size_t i = 0; i < log.size(); ++i)
        ASSERT_EQ(log[i], char('0' + i % 10)) << "at " << i << " of " << log.size();
}

TEST(StateRunner, RefusalsAndNotesOnTheCommandLine) {
    TempDir dir;
    const std::string state_file = (dir / "s.state").string();
    const std::string files = kPrograms + "/files.orv";
    prepare_files(dir.path());
    ProcessResult r =
        test::run_process(kRunner, joined(kCommon, {"--root", dir.path().string(), "--steps", "900",
                                                    "--save-state", "900:" + state_file, files}));
    ASSERT_EQ(r.status, 3) << r.err;

    // Another program's state: refused, nothing runs.
    r = test::run_process(kRunner,
                          joined(kCommon, {"--load-state", state_file, kExamples + "/hello.orv"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvrun: " + state_file + ": a state of another program\n");

    // A file it had open is gone: a note, and the run goes on without it.
    std::filesystem::remove(dir / "app.txt");
    r = test::run_process(kRunner, joined(kCommon, {"--root", dir.path().string(), "--load-state",
                                                    state_file, files}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("orvrun: " + state_file +
                         ": the file app.txt that the state had open no longer exists; its "
                         "handle is closed\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "app.txt"));

    // At another rate the run goes on at that rate, with a note.
    r = test::run_process(
        kRunner, joined(kCommon, {"--root", dir.path().string(), "--ips", "2000000", "--load-state",
                                  state_file, "--steps", "1000", "--dump-state", "-", files}));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("orvrun: " + state_file +
                         ": the state was saved at 1000000 counts per second; it goes on at "
                         "2000000, its times kept\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dumped(r.out, "steps"), 1000u);

    // A save the run never reaches, and one before the loaded state's steps.
    r = test::run_process(
        kRunner, joined(kCommon, {"--root", dir.path().string(), "--load-state", state_file,
                                  "--steps", "1000", "--save-state", "5:" + state_file + ".early",
                                  "--save-state", "2000:" + state_file + ".late", files}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find(state_file + ".early not written: the run began at step 900, after step 5"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(state_file +
                         ".late not written: the run stopped at step 1000, before step 2000"),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace orv
