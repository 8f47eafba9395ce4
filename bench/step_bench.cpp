// Interpreter speed on a compute-heavy program: arithmetic, loads and stores, calls
// and returns, jumps; in batches and in single steps.
#include <benchmark/benchmark.h>

#include "lib/testing/test_machine.h"
#include "vm/debug_hooks.h"
#include "vm/fused.h"

namespace {

using namespace orv;
using test::Code;

// for (i = 0; ; ++i) { g = f(g, i) } with f(x, y) = (x * 3 + y) ^ (y << 2), forever.
Code compute_program() {
    Code c;
    c.op(Opcode::SET_FRAME_TOP).u16(0x3000);
    const uint32_t loop = c.here();
    // g := f(g, i)
    c.op(Opcode::PUSH_DWORD).u32(0x00042000); // ref g (32-bit at 0x2000)
    c.op(Opcode::LOAD_DWORD).u16(0x2000);
    c.op(Opcode::LOAD_DWORD).u16(0x2004);
    const uint32_t call_at = c.here();
    c.op(Opcode::CALL).u24(0); // patched below
    c.op(Opcode::STORE);
    c.op(Opcode::SET_CONDITION);
    // i := i + 1
    c.op(Opcode::PUSH_DWORD).u32(0x00042004);
    c.op(Opcode::PRE_INC);
    c.op(Opcode::LT_IMM).u16(0x7FFF);
    c.op(Opcode::SET_CONDITION);
    c.op(Opcode::JUMP_IF_NONZERO).u24(loop);
    c.op(Opcode::JUMP).u24(loop);
    const uint32_t function = c.here();
    c.op(Opcode::ENTER).u16(13).byte(2);
    c.op(Opcode::LOAD_LOCAL_DWORD).u16(5);
    c.op(Opcode::MUL_IMM).u16(3);
    c.op(Opcode::LOAD_LOCAL_DWORD).u16(9);
    c.op(Opcode::ADD);
    c.op(Opcode::LOAD_LOCAL_DWORD).u16(9);
    c.op(Opcode::SHL_IMM).u16(2);
    c.op(Opcode::XOR);
    c.op(Opcode::RETURN);
    return c.patch_u24(call_at + 1, function);
}

// Runs the compute program a million steps per iteration through `run` (a batch, or
// single steps), with a debug session's hooks when given.
template <class Run>
void run_compute(benchmark::State& state, Run run, DebugHooks* hooks = nullptr) {
    test::TestMachine tm;
    tm.start(compute_program());
    if (hooks) {
        tm.m.debug_hooks = hooks;
        forget_decoded(tm.m);
    }
    constexpr uint64_t kBatch = 1'000'000;
    uint64_t total = 0;
    for (auto _ : state) {
        total += run(tm.m, kBatch);
        benchmark::DoNotOptimize(tm.m.memory[0x2000]);
    }
    state.counters["steps_per_second"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

void BM_ComputeSteps(benchmark::State& state) { run_compute(state, run_steps); }
BENCHMARK(BM_ComputeSteps)->Unit(benchmark::kMillisecond);

// The same batches with a debugger's watchpoint on a word the program never writes: every
// instruction decoded alone and followed by the comparison.
void BM_ComputeStepsWatching(benchmark::State& state) {
    DebugHooks hooks;
    hooks.watches.push_back({0x3000, {0, 0, 0, 0}, {}});
    run_compute(state, run_steps, &hooks);
}
BENCHMARK(BM_ComputeStepsWatching)->Unit(benchmark::kMillisecond);

// The same program one step() at a time, as a debugger or a trace runs it.
void BM_ComputeSingleSteps(benchmark::State& state) {
    run_compute(state, [](Machine& m, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) step(m);
        return count;
    });
}
BENCHMARK(BM_ComputeSingleSteps)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
