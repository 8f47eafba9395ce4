// Save states: writing the machine as a state (encode_state) and reading one back
// into it (decode_state), as a rewind buffer does sixty times a second. The argument
// is the program's length in bytes: the program hash reads the whole loaded image.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lib/state/state.h"
#include "lib/testing/test_machine.h"

namespace {

using namespace orv;
using test::Code;

// A counting loop padded to `length` bytes with code that never runs, run a while so
// that memory, the stack and the registers hold something.
test::TestMachine& running_machine(std::size_t length) {
    static test::TestMachine tm;
    Code c;
    const uint32_t loop = c.here();
    c.op(Opcode::PUSH_BYTE).byte(0).op(Opcode::REF_DWORD_IDX).u16(0x2000);
    c.op(Opcode::LOAD_DWORD).u16(0x2000).op(Opcode::ADD_IMM).u16(1);
    c.op(Opcode::STORE).sys(0xD0);
    c.op(Opcode::JUMP).u24(loop);
    while (c.here() < length) c.op(Opcode::NOP);
    tm.start(c);
    run_steps(tm.m, 10'000);
    tm.m.function_mark_count = 64;
    return tm;
}

state::HostClock a_clock() {
    state::HostClock clock;
    clock.counter = 123'456'789;
    clock.counts_per_second = 1'000'000;
    clock.steps = 10'000;
    return clock;
}

void BM_SaveState(benchmark::State& state) {
    test::TestMachine& tm = running_machine(std::size_t(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> saved = state::encode_state(tm.m, a_clock());
        bytes = saved.size();
        benchmark::DoNotOptimize(saved.data());
    }
    state.counters["state_bytes"] = double(bytes);
}
BENCHMARK(BM_SaveState)->Arg(2048)->Arg(IMAGE_SIZE)->Unit(benchmark::kMicrosecond);

void BM_LoadState(benchmark::State& state) {
    test::TestMachine& tm = running_machine(std::size_t(state.range(0)));
    const std::vector<uint8_t> saved = state::encode_state(tm.m, a_clock());
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    for (auto _ : state) {
        if (!state::decode_state(saved, tm.m, clock, error, notes)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadState)->Arg(2048)->Arg(IMAGE_SIZE)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
