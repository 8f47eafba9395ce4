// The rewind buffer with the simulator's load: a 70 KiB save state pushed every display
// frame, about 2 KiB of it changed since the frame before (screen memory redrawn in part
// and variables), and popped back while rewinding. Counters: the memory a snapshot takes
// in the buffer and the seconds of them (at 60 a second) the default 64 MiB holds.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lib/rewind/rewind_buffer.h"

namespace {

constexpr std::size_t SNAPSHOT_SIZE = 70 << 10;
constexpr std::size_t SCREEN_OFFSET = 0x18C0;
constexpr std::size_t SCREEN_SIZE = 1600;

// The next frame's save state: 1600 bytes of screen memory in part redrawn (half of it
// changed) and 1200 scattered bytes, so about 2 KiB differ.
class Frames {
public:
    Frames() : state_(SNAPSHOT_SIZE) {
        for (auto& byte : state_) byte = static_cast<uint8_t>(random_());
    }
    const std::vector<uint8_t>& next() {
        for (std::size_t i = 0; i < SCREEN_SIZE; i += 2)
            state_[SCREEN_OFFSET + i] = static_cast<uint8_t>(random_());
        for (int i = 0; i < 1200; ++i)
            state_[random_() % SNAPSHOT_SIZE] = static_cast<uint8_t>(random_());
        return state_;
    }

private:
    std::mt19937 random_{5};
    std::vector<uint8_t> state_;
};

void BM_Push(benchmark::State& state) {
    Frames frames;
    // Made ahead, so that only the push is timed, and pushed forth and back (0, 1, ... 63,
    // 62, ... 0, 1, ...): each differs from the one before by one frame's changes.
    std::vector<std::vector<uint8_t>> ahead;
    for (int i = 0; i < 64; ++i) ahead.push_back(frames.next());
    orv::rewind::RewindBuffer buffer;
    std::size_t i = 0;
    const std::size_t period = 2 * (ahead.size() - 1);
    for (auto _ : state) {
        const std::size_t k = i++ % period;
        buffer.push(ahead[k < ahead.size() ? k : period - k]);
        benchmark::DoNotOptimize(buffer.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SNAPSHOT_SIZE));
}
BENCHMARK(BM_Push);

void BM_Pop(benchmark::State& state) {
    Frames frames;
    orv::rewind::RewindBuffer buffer;
    std::vector<uint8_t> snapshot;
    for (auto _ : state) {
        if (buffer.empty()) {
            state.PauseTiming();
            for (int i = 0; i < 600; ++i) buffer.push(frames.next());
            state.ResumeTiming();
        }
        buffer.pop(snapshot);
        benchmark::DoNotOptimize(snapshot.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SNAPSHOT_SIZE));
}
BENCHMARK(BM_Pop);

// Fills the default buffer until it drops its oldest: how much it holds.
void BM_Capacity(benchmark::State& state) {
    for (auto _ : state) {
        Frames frames;
        orv::rewind::RewindBuffer buffer;
        std::size_t pushed = 0;
        while (buffer.size() == pushed) {
            buffer.push(frames.next());
            ++pushed;
        }
        state.counters["snapshots"] = static_cast<double>(buffer.size());
        state.counters["seconds_at_60"] = static_cast<double>(buffer.size()) / 60;
        state.counters["bytes_per_snapshot"] =
            static_cast<double>(buffer.bytes()) / static_cast<double>(buffer.size());
    }
}
BENCHMARK(BM_Capacity)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
