// The state library in one process: what a state carries back into a machine, the
// refusals that leave the machine as it was, the files a state had open, and the
// names the file slots keep for it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/state/state.h"
#include "lib/testing/process.h"
#include "lib/testing/test_machine.h"
#include "syslib/system_functions.h"
#include "vm/fused.h"

namespace orv {
namespace {

using test::Code;
using test::TempDir;
using test::TestMachine;

// Scratch addresses in machine memory where open_file places the name and the mode as
// zero-terminated strings. They are 0x100 apart, so a name of up to 255 characters ends before the
// mode begins.
constexpr uint16_t NAME = 0x3000;
constexpr uint16_t MODE = 0x3100;

// A program that counts in a loop: enough code to decode, and two programs that
// differ only in one byte.
Code counting_program(uint8_t step = 1) {
    // step is only the ADD_IMM operand, so programs built with 1 and with 2 differ in that one
    // byte. The closing JUMP back to loop keeps the program running, so run_steps can always
    // complete its count.
    Code c;
    // Address of the first instruction, taken before any is emitted, used as the target of the
    // final JUMP.
    const uint32_t loop = c.here();
    c.op(Opcode::PUSH_BYTE).byte(0).op(Opcode::REF_DWORD_IDX).u16(0x2000);
    c.op(Opcode::LOAD_DWORD).u16(0x2000).op(Opcode::ADD_IMM).u16(step);
    c.op(Opcode::STORE).sys(0xD0);
    c.op(Opcode::JUMP).u24(loop);
    return c;
}

void put_string(Machine& m, uint16_t address, const std::string& text) {
    // The loop runs one past the text to store the terminating zero. Addresses wrap at 16 bits
    // through the cast.
    for (std::size_t i = 0; i <= text.size(); ++i)
        write8(m, uint16_t(address + i), i < text.size() ? uint8_t(text[i]) : 0);
}

// Opens a file as the program's FileOpen does; the handle, or 0.
uint32_t open_file(Machine& m, const std::string& name, const std::string& mode) {
    // Arguments are pushed name first, then mode, and FileOpen's result is popped so the stack is
    // left as before. The first slot's handle is 0x80, as SlotsKeepTheirFileNameAndModeWhileOpen
    // shows.
    put_string(m, NAME, name);
    put_string(m, MODE, mode);
    push(m, NAME);
    push(m, MODE);
    FileOpen(m);
    return pop(m);
}

void put_byte(Machine& m, uint32_t handle, uint8_t byte) {
    // The byte goes first and the handle last. FilePutByte's result is popped and dropped to keep
    // the stack balanced.
    push(m, byte);
    push(m, handle);
    FilePutByte(m);
    pop(m);
}

// Gives the byte read, or 0xFFFFFFFF at the end of the file or on a handle that may not read, as
// the tests expect.
uint32_t get_byte(Machine& m, uint32_t handle) {
    push(m, handle);
    FileGetByte(m);
    return pop(m);
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is destroyed, and so flushed and closed, at the end of the statement,
    // before the caller opens the file.
    std::ofstream(path, std::ios::binary) << text;
}

// A machine on a root folder with the counting program started and run a little.
struct Rig {
    // Declared first because root is initialized from it, and members are initialized in
    // declaration order.
    TempDir dir;
    TestMachine t;
    std::string root = dir.path().string() + "/";
    explicit Rig(const Code& code = counting_program()) {
        // Set before start so the program's files resolve under the temporary folder.
        t.m.files.root_folder = root;
        t.start(code);
        run_steps(t.m, 50); // in a batch: some code is decoded
    }
    // The destructor body runs before t and dir are destroyed, so buffered writes reach the files
    // while the folder still exists.
    ~Rig() { close_all_files(t.m); }
};

// Every byte of the machine that a state restores, and the decoded code's range.
void expect_same_restored_state(const Machine& a, const Machine& b) {
    // decoded, decoded_low and decoded_high are not compared here. A load clears them, which
    // TheDecodedCodeIsForgotten checks.
    EXPECT_EQ(a.memory, b.memory);
    EXPECT_EQ(a.pc, b.pc);
    EXPECT_EQ(a.a, b.a);
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.stack_index, b.stack_index);
    EXPECT_EQ(a.frame_base, b.frame_base);
    EXPECT_EQ(a.frame_top, b.frame_top);
    EXPECT_EQ(a.condition, b.condition);
    EXPECT_EQ(a.string_pointer, b.string_pointer);
    EXPECT_EQ(a.string_key, b.string_key);
    EXPECT_EQ(a.running, b.running);
    EXPECT_EQ(a.paused, b.paused);
    EXPECT_EQ(a.waiting_for_key, b.waiting_for_key);
    EXPECT_EQ(a.pending_key, b.pending_key);
    EXPECT_EQ(a.host_key_state, b.host_key_state);
    EXPECT_EQ(a.previous_host_key_state, b.previous_host_key_state);
    EXPECT_EQ(a.delay_count, b.delay_count);
    EXPECT_EQ(a.function_id, b.function_id);
    EXPECT_EQ(a.function_mark_count, b.function_mark_count);
    EXPECT_EQ(a.function_marks, b.function_marks);
    EXPECT_EQ(a.stop_mode, b.stop_mode);
    EXPECT_EQ(a.last_break_function, b.last_break_function);
    EXPECT_EQ(a.drawing.target, b.drawing.target);
    EXPECT_EQ(a.drawing.mode, b.drawing.mode);
    EXPECT_EQ(a.drawing.mirror, b.drawing.mirror);
    EXPECT_EQ(a.text.small_font, b.text.small_font);
    EXPECT_EQ(a.text.columns, b.text.columns);
    EXPECT_EQ(a.text.rows, b.text.rows);
    EXPECT_EQ(a.text.cursor_column, b.text.cursor_column);
    EXPECT_EQ(a.text.cursor_row, b.text.cursor_row);
    EXPECT_EQ(a.text.cursor_position, b.text.cursor_position);
    EXPECT_EQ(a.text.refresh_mask, b.text.refresh_mask);
    EXPECT_EQ(a.clock.random_seed, b.clock.random_seed);
    EXPECT_EQ(a.clock.offset_seconds, b.clock.offset_seconds);
    EXPECT_EQ(a.clock.offset_milliseconds, b.clock.offset_milliseconds);
    // Each machine has its own root: the current folder is compared below it.
    EXPECT_EQ(a.files.current_folder.substr(a.files.root_folder.size()),
              b.files.current_folder.substr(b.files.root_folder.size()));
}

// Gives every field a state carries a value that a fresh start does not have.
void scramble(Machine& m) {
    // The i >> 8 term shifts each 256-byte page, so pages differ from one another. For example,
    // byte 0x101 gets 0x707 + 1, whose low byte is 0x08.
    for (std::size_t i = 0; i < m.memory.size(); ++i) m.memory[i] = uint8_t(i * 7 + (i >> 8));
    m.pc = 0x1234;
    m.a = 0xDEADBEEF;
    m.b = 0x01020304;
    m.stack_index = 0x7C;
    m.frame_base = 0x2345;
    m.frame_top = 0x3456;
    m.condition = 0xFFFFFFFE;
    m.string_pointer = 0x4567;
    m.string_key = 0x5A;
    m.paused = true;
    m.waiting_for_key = true;
    m.pending_key = 0x8D;
    // Only one entry of each key array is set, but expect_same_restored_state compares the arrays
    // whole.
    m.host_key_state[0x41] = 0x80;
    m.previous_host_key_state[0x0D] = 0x80;
    m.delay_count = 77;
    m.function_id = 9;
    m.function_mark_count = 3;
    m.function_marks[0] = 11;
    m.function_marks[1] = 22;
    m.function_marks[2] = 0xFFFFFFFF;
    m.stop_mode = 2;
    m.last_break_function = 5;
    m.drawing.target = DrawTarget::Graphics;
    m.drawing.mode = 13;
    m.drawing.mirror = true;
    m.text.small_font = true;
    m.text.columns = 26;
    m.text.rows = 6;
    m.text.cursor_column = 25;
    m.text.cursor_row = 6;
    m.text.cursor_position = 156;
    m.text.refresh_mask = 0x40;
    m.clock.random_seed = 0x13579BDF;
    m.clock.offset_seconds = -86400 * 365;
    m.clock.offset_milliseconds = 999;
}

// counter and waiting_since are above 2^32, so their upper bits must survive the round trip. Every
// field has a different value, so two swapped fields would show.
state::HostClock sample_clock() {
    state::HostClock clock;
    clock.counter = 0x1'2345'6789ull;
    clock.counts_per_second = 1'000'000;
    clock.since_frame = 1234;
    clock.since_delay_tick = 77;
    clock.steps = 987654;
    clock.waiting_since = 0x1'2345'0000ull;
    return clock;
}

// The file's CRC field made right again after a test changed its bytes.
void fix_checksum(std::vector<uint8_t>& bytes) {
    // The CRC is taken over the whole file with its own four bytes at offset 16 zeroed, then
    // stored there little-endian. Zeroing first keeps the old, now wrong, value out of the sum.
    std::memset(bytes.data() + 16, 0, 4);
    const uint32_t crc = uint32_t(crc32(0L, bytes.data(), uInt(bytes.size())));
    for (unsigned i = 0; i < 4; ++i) bytes[16 + i] = uint8_t(crc >> (8 * i));
}

// Little-endian: v = 2 at offset 8 puts 02 00 00 00 into bytes 8 to 11.
void put32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

// Where the section with this tag begins its data, walking the sections as the guide
// describes them.
std::size_t section_data(const std::vector<uint8_t>& bytes, const char (&tag)[5]) {
    // Sections follow the 32-byte header, each a 4-byte tag, a 4-byte little-endian length, then
    // that many data bytes. The test at + 8 <= size keeps the tag and length readable. The result
    // minus 8 is the tag and minus 4 the length, which the refusal cases use.
    std::size_t at = 32;
    while (at + 8 <= bytes.size()) {
        // The top byte is cast to uint32_t before the shift by 24, because promoted to int, a byte
        // of 128 or more would not fit.
        const uint32_t length = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                                uint32_t(bytes[at + 7]) << 24;
        if (std::memcmp(&bytes[at], tag, 4) == 0) return at + 8;
        at += 8 + length;
    }
    // A nonfatal failure: the test goes on with 0 returned.
    ADD_FAILURE() << "no section " << tag;
    return 0;
}

TEST(StateRoundTrip, EveryFieldAndTheHostClockComeBack) {
    Rig saved, loaded;
    scramble(saved.t.m);
    // Encoded from a scrambled machine, so every restored field differs from what the loading rig
    // has.
    const std::vector<uint8_t> bytes = state::encode_state(saved.t.m, sample_clock());

    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(state::decode_state(bytes, loaded.t.m, clock, error, notes)) << error;
    // No files are open, so the load has nothing to note.
    EXPECT_TRUE(notes.empty());
    expect_same_restored_state(saved.t.m, loaded.t.m);
    const state::HostClock expected = sample_clock();
    EXPECT_EQ(clock.counter, expected.counter);
    EXPECT_EQ(clock.counts_per_second, expected.counts_per_second);
    EXPECT_EQ(clock.since_frame, expected.since_frame);
    EXPECT_EQ(clock.since_delay_tick, expected.since_delay_tick);
    EXPECT_EQ(clock.steps, expected.steps);
    EXPECT_EQ(clock.waiting_since, expected.waiting_since);
    // Written again, the loaded machine gives the same bytes.
    EXPECT_EQ(state::encode_state(loaded.t.m, clock), bytes);
}

TEST(StateRoundTrip, TheDecodedCodeIsForgotten) {
    Rig saved, loaded;
    // decoded_low at most decoded_high means a non-empty decoded range; after the load, low above
    // high means an empty range.
    ASSERT_LE(loaded.t.m.decoded_low, loaded.t.m.decoded_high); // the run decoded some
    const std::vector<uint8_t> bytes = state::encode_state(saved.t.m, {});
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(state::decode_state(bytes, loaded.t.m, clock, error, notes)) << error;
    EXPECT_GT(loaded.t.m.decoded_low, loaded.t.m.decoded_high);
    EXPECT_TRUE(std::all_of(loaded.t.m.decoded.begin(), loaded.t.m.decoded.end(),
                            [](uint8_t kind) { return kind == 0; }));
    // And the program goes on from there as the saved one does.
    EXPECT_EQ(run_steps(saved.t.m, 1000), 1000u);
    EXPECT_EQ(run_steps(loaded.t.m, 1000), 1000u);
    expect_same_restored_state(saved.t.m, loaded.t.m);
}

TEST(StateClock, PacingComesBackRelativeToTheNewCounter) {
    // Worked numbers: the counter's low 32 bits are 0x100, so the frame tick is 0x100 - 0xFFFFFF00
    // = 0x200 behind modulo 2^32, and the delay tick is 0x100 - 0x10 = 0xF0 behind.
    Pacing pacing = pacing_for_rate(1'000'000);
    pacing.last_frame_tick = 0xFFFFFF00u; // the counter wrapped since
    pacing.last_delay_tick = 0x00000010u;
    // host_clock keeps those distances rather than the ticks, so they can be laid onto any later
    // counter.
    const state::HostClock clock = state::host_clock(pacing, 0x1'0000'0100ull, 42);
    EXPECT_EQ(clock.counter, 0x1'0000'0100ull);
    EXPECT_EQ(clock.since_frame, 0x200u);
    EXPECT_EQ(clock.since_delay_tick, 0xF0u);
    EXPECT_EQ(clock.steps, 42u);

    // On a counter of 0x100 again, 0x100 - 0x200 wraps back to 0xFFFFFF00 and 0x100 - 0xF0 gives
    // 0x10, the original ticks.
    const Pacing same = state::pacing_from(clock, 0x100);
    EXPECT_EQ(same.cycles_per_second, 1'000'000u);
    EXPECT_EQ(same.frame_cycles, pacing.frame_cycles);
    EXPECT_EQ(same.delay_unit_cycles, pacing.delay_unit_cycles);
    EXPECT_EQ(same.last_frame_tick, pacing.last_frame_tick);
    EXPECT_EQ(same.last_delay_tick, pacing.last_delay_tick);

    // On a counter of 5000 the ticks move, but each stays the same distance behind.
    const Pacing moved = state::pacing_from(clock, 5000);
    EXPECT_EQ(5000 - moved.last_frame_tick, 0x200u);
    EXPECT_EQ(5000 - moved.last_delay_tick, 0xF0u);

    // A counter ten times as fast: the distances grow with it.
    const Pacing faster = state::pacing_from(clock, 5000, 10'000'000);
    EXPECT_EQ(faster.cycles_per_second, 10'000'000u);
    // 0x200 counts at one million per second become 0x1400 at ten million, and 0xF0 becomes 0x960.
    EXPECT_EQ(uint32_t(5000 - faster.last_frame_tick), 0x1400u);
    EXPECT_EQ(uint32_t(5000 - faster.last_delay_tick), 0x960u);
}

TEST(StateHash, NamesTheImageAndItsLength) {
    TestMachine a, b, c;
    a.start(counting_program(1));
    b.start(counting_program(2));
    c.start(counting_program(1));
    // Programs that differ in one byte hash differently; the same program started twice hashes the
    // same.
    EXPECT_NE(state::program_hash(a.m), state::program_hash(b.m));
    EXPECT_EQ(state::program_hash(a.m), state::program_hash(c.m));
    c.m.image_length += 1; // the image byte past the end is 0, but the length counts
    EXPECT_NE(state::program_hash(a.m), state::program_hash(c.m));
}

// ---- Refusals: each gives its message and leaves the machine as it was.

struct Refusal {
    // Labels the case in the trace. change edits a copy of the good bytes, and message is the
    // exact error expected.
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* message;
};

TEST(StateRefusal, EachGivesItsMessageAndLeavesTheMachineAlone) {
    Rig saved;
    scramble(saved.t.m);
    const std::vector<uint8_t> good = state::encode_state(saved.t.m, sample_clock());
    // Both return a function to use as change: the first cuts the file to size bytes, the second
    // flips the bit of value 4 in one byte.
    const auto truncate_to = [](std::size_t size) {
        return [size](std::vector<uint8_t>& b) { b.resize(size); };
    };
    const auto flip = [](std::size_t at) { return [at](std::vector<uint8_t>& b) { b[at] ^= 4; }; };
    const std::string truncated = "the state file is truncated";
    const std::string checksum = "the state file is damaged (checksum)";
    // Read together, the cases place the version at offset 8, the total length at 12, the CRC at
    // 16 and the program hash from 20, with the sections from 32.
    const Refusal cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "not a state file"},
        {"a program file",
         [](auto& b) {
             // Eight bytes with another magic are not a state at all, while a real state cut to
             // five bytes counts as truncated.
             b.assign({'O', 'R', 'V', 0x12, 0, 0, 0, 0});
         },
         "not a state file"},
        {"text", [](auto& b) { b.assign(100, 'x'); }, "not a state file"},
        {"version 2", [](auto& b) { put32(b, 8, 2); },
         "a state of format version 2; this build reads version 1"},
        {"version 0", [](auto& b) { put32(b, 8, 0); },
         "a state of format version 0; this build reads version 1"},
        {"magic only", truncate_to(5), truncated.c_str()},
        {"no length", truncate_to(12), truncated.c_str()},
        {"half a header", truncate_to(20), truncated.c_str()},
        {"header only", truncate_to(32), truncated.c_str()},
        {"in memory", truncate_to(1000), truncated.c_str()},
        {"last byte gone", truncate_to(good.size() - 1), truncated.c_str()},
        {"a byte more", [](auto& b) { b.push_back(0); },
         "the state file is damaged (1 bytes after its end)"},
        {"flipped length", flip(13), truncated.c_str()},
        {"flipped in the hash", flip(21), checksum.c_str()},
        {"flipped in memory", flip(32 + 8 + 0x2000), checksum.c_str()},
        {"flipped at the end", flip(good.size() - 1), checksum.c_str()},
        {"flipped checksum", flip(17), checksum.c_str()},
        {"stack index off the slots",
         [](auto& b) {
             // Each edit from here on is followed by fix_checksum, so the CRC passes and the
             // refusal comes from checking the section's own contents.
             b[section_data(b, "REGS") + 26] = 3;
             fix_checksum(b);
         },
         "the state file is damaged (REGS section)"},
        {"a font of no screen",
         [](auto& b) {
             b[section_data(b, "TEXT") + 1] = 40;
             fix_checksum(b);
         },
         "the state file is damaged (TEXT section)"},
        {"too many function marks",
         [](auto& b) {
             put32(b, section_data(b, "DBUG") + 12, FUNCTION_MARKS_MAX + 1);
             fix_checksum(b);
         },
         "the state file is damaged (DBUG section)"},
        {"a section missing",
         [](auto& b) {
             // A section with an unknown tag is passed over, as AnUnknownSectionIsPassedOver
             // shows, so after the rename CLCK is missing.
             std::memcpy(&b[section_data(b, "CLCK") - 8], "XXXX", 4);
             fix_checksum(b);
         },
         "the state file is damaged (no CLCK section)"},
        {"a section twice",
         [](auto& b) {
             // Renamed to TEXT, the section becomes a second TEXT section; the duplicate is what
             // gets reported.
             std::memcpy(&b[section_data(b, "CLCK") - 8], "TEXT", 4);
             fix_checksum(b);
         },
         "the state file is damaged (two TEXT sections)"},
        {"a section past the end",
         [](auto& b) {
             // HOST's data offset minus 4 is its length field; a length of 1000 makes the section
             // run past the file's end.
             put32(b, section_data(b, "HOST") - 4, 1000);
             fix_checksum(b);
         },
         "the state file is damaged (a section runs past its end)"},
        {"a current folder above the root",
         [](auto& b) {
             // Three bytes of ../ go in after the first two data bytes and b[at] becomes 3, the
             // inserted length. The section length grows by three and the header's total length is
             // set to the new size, so only the folder is wrong.
             const std::size_t at = section_data(b, "FILE");
             b.insert(b.begin() + std::ptrdiff_t(at) + 2, {'.', '.', '/'});
             b[at] = 3;
             put32(b, at - 4, b[at - 4] + 3u);
             put32(b, 12, uint32_t(b.size()));
             fix_checksum(b);
         },
         "the state file is damaged (FILE section)"},
    };
    // Each case loads into a fresh rig whose machine was first copied to before. The checks then
    // show that a refused load changes no restored field, the decoded map or the notes.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        Rig target;
        const auto before = std::make_unique<Machine>();
        *before = target.t.m;
        state::HostClock clock;
        std::string error;
        std::vector<std::string> notes;
        EXPECT_FALSE(state::decode_state(bytes, target.t.m, clock, error, notes));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(notes.empty());
        expect_same_restored_state(*before, target.t.m);
        EXPECT_EQ(target.t.m.decoded, before->decoded);
    }
}

// The state of the step 1 program is refused by a machine running the step 2 program, and by a
// machine with no program started.
TEST(StateRefusal, AnotherProgramOrNone) {
    Rig saved(counting_program(1));
    const std::vector<uint8_t> bytes = state::encode_state(saved.t.m, {});
    Rig other(counting_program(2));
    const auto before = std::make_unique<Machine>();
    *before = other.t.m;
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    EXPECT_FALSE(state::decode_state(bytes, other.t.m, clock, error, notes));
    EXPECT_EQ(error, "a state of another program");
    expect_same_restored_state(*before, other.t.m);

    TestMachine empty;
    EXPECT_FALSE(state::decode_state(bytes, empty.m, clock, error, notes));
    EXPECT_EQ(error, "no program is loaded to take the state");
}

TEST(StateSections, AnUnknownSectionIsPassedOver) {
    Rig saved, loaded;
    scramble(saved.t.m);
    std::vector<uint8_t> bytes = state::encode_state(saved.t.m, {});
    // Tag NEXT, length 3 little-endian, then three data bytes: 11 bytes inserted right after the
    // header, before the first section. The header's length and the CRC are then made to match.
    const uint8_t extra[] = {'N', 'E', 'X', 'T', 3, 0, 0, 0, 1, 2, 3};
    bytes.insert(bytes.begin() + 32, std::begin(extra), std::end(extra));
    put32(bytes, 12, uint32_t(bytes.size()));
    fix_checksum(bytes);
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(state::decode_state(bytes, loaded.t.m, clock, error, notes)) << error;
    expect_same_restored_state(saved.t.m, loaded.t.m);
}

// ---- Files.

TEST(StateFiles, SlotsKeepTheirFileNameAndModeWhileOpen) {
    Rig rig;
    Machine& m = rig.t.m;
    std::filesystem::create_directory(rig.dir / "data");
    write_text(rig.dir / "data" / "x.dat", "abc");
    // Backslashes, the leading one and a .. that comes back into data are all folded away. The
    // slot keeps the name relative to the root, with forward slashes.
    const uint32_t handle = open_file(m, "\\data\\..\\data\\x.dat", "rb+");
    // 0x80 is the handle of slot 0, whose name and mode are checked next.
    ASSERT_EQ(handle, 0x80u);
    EXPECT_EQ(m.files.names[0], "data/x.dat");
    EXPECT_EQ(m.files.modes[0], "rb+");
    push(m, handle);
    FileClose(m);
    // Closing empties both.
    EXPECT_EQ(m.files.names[0], "");
    EXPECT_EQ(m.files.modes[0], "");
}

TEST(StateFiles, OpenFilesComeBackAtTheirPositionWithoutTruncation) {
    Rig saved, loaded;
    Machine& m = saved.t.m;
    write_text(saved.dir / "in.dat", "0123456789");
    const uint32_t out = open_file(m, "out.dat", "w");
    const uint32_t in = open_file(m, "in.dat", "r");
    const uint32_t app = open_file(m, "log.dat", "a+");
    ASSERT_TRUE(out && in && app);
    for (char c : std::string("hello")) put_byte(m, out, uint8_t(c));
    put_byte(m, app, 'L');
    EXPECT_EQ(get_byte(m, in), uint32_t('0'));
    EXPECT_EQ(get_byte(m, in), uint32_t('1'));
    // Saved with three files open, out.dat's five bytes still buffered, and in.dat read up to
    // offset 2.
    const std::vector<uint8_t> bytes = state::encode_state(m, {});
    // The save leaves the stream's buffer alone (the rewind buffer saves every frame);
    // the close writes it out.
    EXPECT_NE(file_text(saved.dir / "out.dat"), "hello");
    close_all_files(m);
    EXPECT_EQ(file_text(saved.dir / "out.dat"), "hello");

    // The loading machine works on the same root; what it had open is closed first,
    // written out as a close does.
    loaded.t.m.files.root_folder = saved.root;
    loaded.t.m.files.current_folder = saved.root;
    // A file of the loading machine's own, which the load must close and write out.
    const uint32_t own = open_file(loaded.t.m, "own.dat", "w");
    ASSERT_NE(own, 0u);
    put_byte(loaded.t.m, own, 'Z');
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(state::decode_state(bytes, loaded.t.m, clock, error, notes)) << error;
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(file_text(saved.dir / "own.dat"), "Z");

    Machine& n = loaded.t.m;
    // Slots come back at the same indices, so the saved machine's handles work in the loaded one.
    EXPECT_EQ(n.files.names[0], "out.dat");
    EXPECT_EQ(n.files.modes[2], "a+");
    EXPECT_TRUE(n.files.access[0].writable);
    EXPECT_FALSE(n.files.access[0].readable); // "w" still reads nothing
    EXPECT_EQ(get_byte(n, out), 0xFFFFFFFFu);
    put_byte(n, out, '!');
    // The read position came back, so the two bytes read before the save are not read again.
    EXPECT_EQ(get_byte(n, in), uint32_t('2'));
    put_byte(n, app, 'M');
    close_all_files(n);
    // Reopened in mode w, out.dat was not truncated: the new byte goes after hello.
    EXPECT_EQ(file_text(saved.dir / "out.dat"), "hello!");
    EXPECT_EQ(file_text(saved.dir / "log.dat"), "LM");
}

TEST(StateFiles, TheEndOfAFileIsStillSeen) {
    Rig saved, loaded;
    Machine& m = saved.t.m;
    write_text(saved.dir / "one.dat", "A");
    const uint32_t in = open_file(m, "one.dat", "rb");
    EXPECT_EQ(get_byte(m, in), uint32_t('A'));
    EXPECT_EQ(get_byte(m, in), 0xFFFFFFFFu); // sets the end indicator
    const std::vector<uint8_t> bytes = state::encode_state(m, {});
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    loaded.t.m.files.root_folder = saved.root;
    ASSERT_TRUE(state::decode_state(bytes, loaded.t.m, clock, error, notes)) << error;
    push(loaded.t.m, in);
    FileAtEnd(loaded.t.m);
    // FileAtEnd in the loaded machine still reports the end, so the end indicator came back too.
    EXPECT_EQ(pop(loaded.t.m), 0xFFFFFFFFu);
}

TEST(StateFiles, AFileThatIsGoneLeavesItsHandleClosedWithANote) {
    Rig saved, loaded;
    Machine& m = saved.t.m;
    std::filesystem::create_directory(saved.dir / "save");
    // Mode wb creates the file, which is removed after the save.
    ASSERT_NE(open_file(m, "\\save\\SCORE.DAT", "wb"), 0u);
    ASSERT_NE(open_file(m, "kept.dat", "w"), 0u);
    const std::vector<uint8_t> bytes = state::encode_state(m, {});
    close_all_files(m);
    std::filesystem::remove(saved.dir / "save" / "SCORE.DAT");

    loaded.t.m.files.root_folder = saved.root;
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(state::decode_state(bytes, loaded.t.m, clock, error, notes)) << error;
    // One note, for the missing file; kept.dat still exists and gets none.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0],
              "the file save/SCORE.DAT that the state had open no longer exists; its handle is "
              "closed");
    // The gone file's slot is left empty while kept.dat's slot is reopened.
    EXPECT_EQ(loaded.t.m.files.slots[0], nullptr);
    EXPECT_NE(loaded.t.m.files.slots[1], nullptr);
    // A state is never a way to make a file.
    EXPECT_FALSE(std::filesystem::exists(saved.dir / "save" / "SCORE.DAT"));
}

TEST(StateFiles, NamesThatLeaveTheRootAreRefused) {
    Rig saved;
    Machine& m = saved.t.m;
    ASSERT_NE(open_file(m, "a.dat", "w"), 0u);
    const std::vector<uint8_t> good = state::encode_state(m, {});
    close_all_files(m);
    // The same length as "a.dat", so only the name changes.
    for (const char* name : {"../ab", "/etc/", "./a.d", "a//at", "a/../"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = good;
        const char* kept = "a.dat";
        // The search starts at the FILE data, so a match elsewhere in memory is not taken.
        const auto files = bytes.begin() + std::ptrdiff_t(section_data(bytes, "FILE"));
        const auto at = std::search(files, bytes.end(), kept, kept + 5);
        ASSERT_NE(at, bytes.end());
        // Exactly five bytes are overwritten, so every length in the file stays right and only the
        // name differs.
        std::copy(name, name + 5, at);
        fix_checksum(bytes);
        Rig target;
        state::HostClock clock;
        std::string error;
        std::vector<std::string> notes;
        EXPECT_FALSE(state::decode_state(bytes, target.t.m, clock, error, notes));
        EXPECT_EQ(error, "the state file is damaged (FILE section)");
    }
    // Nor may a handle do what its mode does not allow: slot 0 ("w") made readable.
    {
        std::vector<uint8_t> bytes = good;
        const std::size_t slot = section_data(bytes, "FILE") + 3; // after the folder and count
        ASSERT_EQ(bytes[slot], 1);                                // open
        ASSERT_EQ(bytes[slot + 1], 0);                            // may not read
        // A w handle marked readable disagrees with its mode, which the load refuses.
        bytes[slot + 1] = 1;
        fix_checksum(bytes);
        Rig target;
        state::HostClock clock;
        std::string error;
        std::vector<std::string> notes;
        EXPECT_FALSE(state::decode_state(bytes, target.t.m, clock, error, notes));
        EXPECT_EQ(error, "the state file is damaged (FILE section)");
    }
    // Nor does reopen_file go there by itself.
    Rig target;
    // Each name leaves the root, is empty, holds a . part or, through the length-3 constructor, an
    // embedded NUL. Each is refused with errno set to EACCES.
    for (const std::string& name : {std::string("../x"), std::string("/etc/passwd"), std::string(),
                                    std::string("a/./b"), std::string("a\0b", 3)}) {
        // errno is cleared first so the check shows that reopen_file set it.
        errno = 0;
        EXPECT_FALSE(reopen_file(target.t.m, 0, name, "r")) << name;
        EXPECT_EQ(errno, EACCES) << name;
    }
}

TEST(StateFile, SavedAndLoadedThroughAFile) {
    Rig saved, loaded;
    scramble(saved.t.m);
    const std::string path = (saved.dir / "s.state").string();
    std::string error;
    ASSERT_TRUE(state::save_state_file(path, saved.t.m, sample_clock(), error)) << error;
    state::HostClock clock;
    std::vector<std::string> notes;
    ASSERT_TRUE(state::load_state_file(path, loaded.t.m, clock, error, notes)) << error;
    expect_same_restored_state(saved.t.m, loaded.t.m);

    // Cut to 40 bytes, just past the header; the error is prefixed with the path.
    std::filesystem::resize_file(path, 40);
    EXPECT_FALSE(state::load_state_file(path, loaded.t.m, clock, error, notes));
    EXPECT_EQ(error, path + ": the state file is truncated");
    const std::string missing = (saved.dir / "none.state").string();
    EXPECT_FALSE(state::load_state_file(missing, loaded.t.m, clock, error, notes));
    // The system's message for the failed open follows the path.
    EXPECT_EQ(error, missing + ": cannot open the file: No such file or directory");
    // The folder no does not exist, so the save fails. rfind at 0 checks only that the error
    // starts with the path, since the rest is the system's wording.
    EXPECT_FALSE(state::save_state_file((saved.dir / "no" / "s").string(), saved.t.m, {}, error));
    EXPECT_EQ(error.rfind((saved.dir / "no" / "s").string() + ": ", 0), 0u) << error;
}

} // namespace
} // namespace orv
