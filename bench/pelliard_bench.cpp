// The simulator window's costs: drawing one display frame, and instructions per second
// in the window's host loop (which draws 60 frames per second and handles events)
// beside plain batches of steps as the headless runner takes them. Runs on whatever Qt
// platform is set: under X (DISPLAY) the frames reach the screen; without one use
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "lib/testing/test_machine.h"
#include "apps/pelliard/counter.h"
#include "apps/pelliard/device_window.h"
#include "apps/pelliard/host_loop.h"
#include "apps/pelliard/presentation.h"
#include "apps/pelliard/shell_dialogs.h"
#include "apps/pelliard/simulator.h"
#include "vm/host_loop.h"

namespace {

using namespace orv;
using namespace orv::frontend;
using orv::test::Code;

// A compute loop that also writes screen memory, so that every display frame has a
// changed screen to draw: g := (g * 3 + i) ^ (i << 2) with g in the first screen row.
std::vector<uint8_t> drawing_compute_program() {
    Code c;
    const uint32_t loop = c.here();
    c.op(Opcode::PUSH_DWORD).u32(0x00040000u | SCREEN_MEMORY); // ref g
    c.op(Opcode::LOAD_DWORD).u16(SCREEN_MEMORY);
    c.op(Opcode::MUL_IMM).u16(3);
    c.op(Opcode::LOAD_DWORD).u16(0x2004);
    c.op(Opcode::ADD);
    c.op(Opcode::LOAD_DWORD).u16(0x2004);
    c.op(Opcode::SHL_IMM).u16(2);
    c.op(Opcode::XOR);
    c.op(Opcode::STORE);
    c.op(Opcode::SET_CONDITION);
    c.op(Opcode::PUSH_DWORD).u32(0x00042004); // ref i
    c.op(Opcode::PRE_INC);
    c.op(Opcode::SET_CONDITION);
    c.op(Opcode::JUMP).u24(loop);
    std::vector<uint8_t> bytes(CODE_START + c.data().size(), 0);
    std::copy(std::begin(ORV_MAGIC), std::end(ORV_MAGIC), bytes.begin());
    std::copy(c.data().begin(), c.data().end(), bytes.begin() + CODE_START);
    return bytes;
}

std::string write_program_file() {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "pelliard_bench_program.orv";
    const std::vector<uint8_t> bytes = drawing_compute_program();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path.string();
}

uint32_t counter_mhz() {
    static const uint32_t mhz = MeasureFrequency();
    return mhz;
}

// Converting and drawing the LCD for one frame whose screen changed.
void BM_PresentScreen(benchmark::State& state) {
    Presentation presentation;
    std::array<uint8_t, 1600> screen{};
    for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = uint8_t(i * 37);
    for (auto _ : state) {
        ++screen[0];
        benchmark::DoNotOptimize(presentation.PresentScreen(screen.data()));
    }
}
BENCHMARK(BM_PresentScreen)->Unit(benchmark::kMicrosecond);

// The same, with the window repainting the LCD area on the platform at once.
void BM_PresentScreenInWindow(benchmark::State& state) {
    auto machine = std::make_unique<Machine>();
    QtShellDialogs dialogs;
    Simulator simulator(*machine, dialogs);
    DeviceWindow window(simulator);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        ++machine->memory[SCREEN_MEMORY];
        simulator.present_screen(*machine);
        window.repaint(lcd_rect());
    }
}
BENCHMARK(BM_PresentScreenInWindow)->Unit(benchmark::kMicrosecond);

// Plain batches of steps, as the headless runner runs a program between frames.
void BM_BatchedSteps(benchmark::State& state) {
    test::TestMachine tm;
    tm.m.image.fill(0);
    const std::vector<uint8_t> bytes = drawing_compute_program();
    std::copy(bytes.begin(), bytes.end(), tm.m.image.begin());
    tm.m.program_loaded = true;
    start_program(tm.m);
    uint64_t total = 0;
    for (auto _ : state) total += run_steps(tm.m, 1'000'000);
    state.counters["steps_per_second"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchedSteps)->Unit(benchmark::kMillisecond);

// The window's host loop for a quarter of a second per iteration: steps, 60 frames per
// second of drawing, event handling.
void BM_WindowHostLoop(benchmark::State& state) {
    auto machine = std::make_unique<Machine>();
    QtShellDialogs dialogs;
    Simulator simulator(*machine, dialogs);
    simulator.set_pacing(make_pacing(counter_mhz()));
    DeviceWindow window(simulator);
    window.show();
    HostLoop loop(simulator);
    if (!simulator.LoadProgramPath(write_program_file())) {
        state.SkipWithError("cannot load the program");
        return;
    }
    uint64_t frames = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 250) {
            const uint32_t before = simulator.pacing().last_frame_tick;
            loop.Turn();
            if (simulator.pacing().last_frame_tick != before) ++frames;
        }
    }
    state.counters["steps_per_second"] =
        benchmark::Counter(static_cast<double>(loop.steps()), benchmark::Counter::kIsRate);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowHostLoop)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
