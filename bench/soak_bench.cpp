// A long run of one program that draws, prints, writes and reads a file and calls a
// function in a loop, for finding leaks of memory or file descriptors: resident
// memory (from /proc/self/statm) and the open file descriptors (/proc/self/fd) at
// the start and the end. Machine files live in a temporary root
// folder (below TMPDIR) that is removed afterwards.
//
// orvsoak [--steps N]      (default 1,000,000,000 steps)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/testing/test_machine.h"
#include "syslib/system_functions.h"

namespace {

using namespace orv;
using test::Code;

uint8_t sys(std::string_view name) { return *find_system_function(name); }

Code& string(Code& c, std::string_view text) {
    c.op(Opcode::PUSH_STRING);
    for (char ch : text) c.byte(uint8_t(ch));
    return c.byte(0);
}

constexpr uint32_t COUNTER = 0x2000; // 32-bit loop counter
constexpr uint32_t HANDLE = 0x2004;  // the open file's handle
constexpr uint32_t WRITTEN = 0x2100; // bytes written to the file
constexpr uint32_t READ_BACK = 0x2200;
constexpr uint32_t DWORD_REF = REF_SIZE_DWORD << 16;

Code soak_program() {
    Code c;
    c.op(Opcode::SET_FRAME_TOP).u16(0x3000);
    const uint32_t loop = c.here();
    // Drawing: a filled circle and an inverted box, then the buffer to the screen.
    c.push(40).push(40).push(30).push(1).push(1).sys(sys("DrawCircle"));
    c.push(1).push(1).push(158).push(78).push(0x42).sys(sys("FillBox"));
    c.push(10).push(70).push(150).push(5).push(1).sys(sys("DrawLine"));
    c.sys(sys("ShowGraphics"));
    // Text: the counter, formatted and printed.
    string(c, "n=%d\n");
    c.op(Opcode::LOAD_DWORD).u16(COUNTER).push(2).sys(sys("PrintFormatted"));
    c.push(WRITTEN);
    string(c, "step %d");
    c.op(Opcode::LOAD_DWORD).u16(COUNTER).push(3).sys(sys("FormatToString"));
    // A file: opened, written, rewound, read back, closed.
    c.push(DWORD_REF | HANDLE);
    string(c, "soak.dat");
    string(c, "w+");
    c.sys(sys("FileOpen")).op(Opcode::STORE).op(Opcode::SET_CONDITION);
    c.push(WRITTEN).push(1).push(64).op(Opcode::LOAD_DWORD).u16(HANDLE).sys(sys("FileWrite"));
    c.op(Opcode::SET_CONDITION);
    c.op(Opcode::LOAD_DWORD).u16(HANDLE).sys(sys("FileRewind"));
    c.push(READ_BACK).push(1).push(64).op(Opcode::LOAD_DWORD).u16(HANDLE).sys(sys("FileRead"));
    c.op(Opcode::SET_CONDITION);
    c.op(Opcode::LOAD_DWORD).u16(HANDLE).sys(sys("FileClose"));
    // Strings and a call: compare what was read with what was written.
    c.push(WRITTEN).push(READ_BACK).sys(sys("StrCompare")).op(Opcode::SET_CONDITION);
    c.op(Opcode::LOAD_DWORD).u16(COUNTER);
    const uint32_t call_at = c.here();
    c.op(Opcode::CALL).u24(0); // patched below
    c.op(Opcode::SET_CONDITION);
    c.sys(sys("Random")).op(Opcode::SET_CONDITION);
    // counter := counter + 1, and round again.
    c.push(DWORD_REF | COUNTER).op(Opcode::PRE_INC).op(Opcode::SET_CONDITION);
    c.op(Opcode::JUMP).u24(loop);
    // f(x) = x * 3 + 1
    const uint32_t function = c.here();
    c.op(Opcode::ENTER).u16(9).byte(1);
    c.op(Opcode::LOAD_LOCAL_DWORD).u16(5).op(Opcode::MUL_IMM).u16(3).op(Opcode::ADD_IMM).u16(1);
    c.op(Opcode::RETURN);

    std::vector<uint8_t> bytes = c.data();
    const uint32_t patch = call_at - CODE_START + 1;
    for (unsigned i = 0; i < 3; ++i) bytes[patch + i] = uint8_t(function >> (8 * i));
    Code patched;
    for (uint8_t b : bytes) patched.byte(b);
    return patched;
}

// Resident memory in KiB.
long resident_kib() {
    long size = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Open file descriptors, not counting the one that lists them.
long open_descriptors() {
    long count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count - 1;
}

} // namespace

int main(int argc, char** argv) {
    uint64_t steps = 1'000'000'000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
            steps = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: orvsoak [--steps N]\n");
            return 1;
        }
    }

    // Below TMPDIR (or /tmp): on a disk file system each round's truncating open
    // may wait for the disk, on a memory one (TMPDIR=/dev/shm) it does not.
    std::string root_template = (std::filesystem::temp_directory_path() / "orvsoak.XXXXXX");
    if (!mkdtemp(root_template.data())) {
        std::perror("orvsoak: mkdtemp");
        return 1;
    }
    const std::string root = root_template + "/";

    long start_kib = 0;
    long end_kib = 0;
    long start_descriptors = 0;
    long descriptors = 0;
    uint64_t done = 0;
    uint32_t rounds = 0;
    double seconds = 0;
    {
        test::TestMachine t;
        t.m.files.root_folder = root;
        t.start(soak_program());
        start_kib = resident_kib();
        start_descriptors = open_descriptors();
        const auto begin = std::chrono::steady_clock::now();
        constexpr uint64_t BATCH = 1'000'000;
        while (done < steps && t.m.running) {
            done += run_steps(t.m, std::min(BATCH, steps - done));
            t.m.delay_count = 0;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        rounds = read32(t.m, COUNTER);
        end_kib = resident_kib();
        descriptors = open_descriptors();
        if (!t.m.running) std::fprintf(stderr, "orvsoak: the program stopped early\n");
    }
    std::filesystem::remove_all(root_template);

    std::printf("steps             %llu\n", static_cast<unsigned long long>(done));
    std::printf("loop rounds       %u\n", rounds);
    std::printf("seconds           %.1f\n", seconds);
    std::printf("steps per second  %.0f\n", seconds > 0 ? double(done) / seconds : 0.0);
    std::printf("resident at start %ld KiB\n", start_kib);
    std::printf("resident at end   %ld KiB\n", end_kib);
    std::printf("open descriptors  %ld (%ld at the start)\n", descriptors, start_descriptors);
    return 0;
}
