// Loading and starting a large program: a 64 KiB program file taken from bytes in memory
// (vm/loader.h), started, and run for its first few thousand steps, as the simulator
// does when the user opens a program. Also reports the memory the decoded form of the
// code takes per byte of the image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lib/testing/test_machine.h"
#include "vm/fused.h"
#include "vm/system_library.h"

namespace {

using namespace orv;
using test::Code;

constexpr std::size_t kProgramBytes = 64 * 1024; // the whole file, header included
constexpr uint64_t kStartSteps = 4096;

// A program file of exactly kProgramBytes: straight-line code of varied instructions
// (stores through references, loads of globals and locals, arithmetic, increments,
// indexed byte stores, compare-and-branch to the next instruction), each piece leaving
// the stack as it found it, then EXIT. The pieces follow a fixed pseudo-random order
// so that no short pattern repeats through the whole image.
std::vector<uint8_t> large_program() {
    Code c;
    c.op(Opcode::SET_FRAME_TOP).u16(0x3000);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    constexpr std::size_t kCodeBytes = kProgramBytes - HEADER_SIZE - 1; // EXIT last
    constexpr std::size_t kLongestPiece = 16;
    static constexpr Opcode operators[] = {Opcode::ADD, Opcode::SUB, Opcode::XOR,
                                           Opcode::MUL, Opcode::AND, Opcode::OR};
    while (c.data().size() + kLongestPiece < kCodeBytes) {
        const uint16_t a = uint16_t(0x2000 + 4 * next(64));
        const uint16_t b = uint16_t(0x2000 + 4 * next(64));
        switch (next(6)) {
        case 0: // a = a op b
            c.push(0x00040000u | a);
            c.op(Opcode::LOAD_DWORD).u16(a).op(Opcode::LOAD_DWORD).u16(b);
            c.op(operators[next(6)]).op(Opcode::STORE).sys(SYSTEM_FUNCTION_DROP_ONE);
            break;
        case 1: { // if (a < k) falls through either way
            c.op(Opcode::LOAD_DWORD).u16(a).op(Opcode::LT_IMM).u16(next(1000));
            c.op(Opcode::SET_CONDITION);
            const uint32_t after = c.here() + 4;
            c.op(next(2) ? Opcode::JUMP_IF_ZERO : Opcode::JUMP_IF_NONZERO).u24(after);
            break;
        }
        case 2: // bytes[i] = k
            c.op(Opcode::PUSH_BYTE).byte(uint8_t(next(256))).op(Opcode::REF_BYTE_IDX).u16(0x2400);
            c.op(Opcode::PUSH_WORD).u16(next(30000)).op(Opcode::STORE);
            c.sys(SYSTEM_FUNCTION_DROP_ONE);
            break;
        case 3: // a++
            c.push(0x00040000u | a).op(next(2) ? Opcode::PRE_INC : Opcode::POST_INC);
            c.sys(SYSTEM_FUNCTION_DROP_ONE);
            break;
        case 4: // a = local * k + b
            c.push(0x00040000u | a).op(Opcode::LOAD_LOCAL_DWORD).u16(5 + 4 * next(8));
            c.op(Opcode::MUL_IMM).u16(next(100)).op(Opcode::LOAD_DWORD).u16(b);
            c.op(Opcode::ADD).op(Opcode::STORE).sys(SYSTEM_FUNCTION_DROP_ONE);
            break;
        default: // a = b << k
            c.push(0x00040000u | a).op(Opcode::LOAD_DWORD).u16(b);
            c.op(Opcode::PUSH_BYTE).byte(uint8_t(next(32))).op(Opcode::SHL);
            c.op(Opcode::STORE).sys(SYSTEM_FUNCTION_DROP_ONE);
            break;
        }
    }
    while (c.data().size() < kCodeBytes) c.op(Opcode::NOP);
    c.op(Opcode::EXIT);

    std::vector<uint8_t> file(HEADER_SIZE + c.data().size(), 0);
    std::copy(std::begin(ORV_MAGIC), std::end(ORV_MAGIC), file.begin());
    std::copy(c.data().begin(), c.data().end(), file.begin() + HEADER_SIZE);
    return file;
}

// Loads file into the machine and, when steps is not 0, runs that many of its first
// steps. False, with the benchmark skipped and the reason given, when the program is
// refused or stops before those steps are done.
bool load_and_start(benchmark::State& state, test::TestMachine& tm,
                    const std::vector<uint8_t>& file, uint64_t steps = 0) {
    if (load_program(tm.m, file.data(), file.size()) != LoadResult::Loaded) {
        state.SkipWithError("the program was refused");
        return false;
    }
    if (steps != 0 && (run_steps(tm.m, steps) != steps || !tm.m.running)) {
        state.SkipWithError("the program stopped before its first steps were done");
        return false;
    }
    return true;
}

// Load + start: the bytes into the image, the machine initialised, the first steps run.
void BM_LoadAndStart(benchmark::State& state) {
    const std::vector<uint8_t> file = large_program();
    test::TestMachine tm;
    for (auto _ : state) {
        if (!load_and_start(state, tm, file, kStartSteps)) return;
        benchmark::DoNotOptimize(tm.m.memory[0x2000]);
    }
    state.counters["image_bytes"] = static_cast<double>(tm.m.image_length);
    state.counters["decoded_bytes_per_image_byte"] =
        static_cast<double>(decoded_code_bytes(tm.m)) / tm.m.image_length;
}
BENCHMARK(BM_LoadAndStart)->Unit(benchmark::kMicrosecond);

// Loading alone, no step run: what the start adds is the difference.
void BM_LoadOnly(benchmark::State& state) {
    const std::vector<uint8_t> file = large_program();
    test::TestMachine tm;
    for (auto _ : state) {
        if (!load_and_start(state, tm, file)) return;
        benchmark::DoNotOptimize(tm.m.image[CODE_START]);
    }
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMicrosecond);

// The whole program run to its EXIT once after loading: every instruction decoded once.
void BM_LoadAndRunThrough(benchmark::State& state) {
    const std::vector<uint8_t> file = large_program();
    test::TestMachine tm;
    uint64_t steps = 0;
    for (auto _ : state) {
        if (!load_and_start(state, tm, file)) return;
        steps = run_steps(tm.m, 1'000'000);
        if (tm.m.running) {
            state.SkipWithError("the program did not reach its EXIT");
            return;
        }
    }
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_LoadAndRunThrough)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
