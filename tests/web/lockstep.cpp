// The batch runner against single steps, compiled to WebAssembly and run under node:
// each program runs on two machines, run_steps on one and as many single steps on its
// twin, and after every batch their registers and memory must agree. Delays end and
// key waits get a key alike on both. Batches alternate between a few steps and many,
// so that budgets run out inside fused sequences.
//   lockstep [--steps N] [--mutants M] PROGRAM.orv...
// Each program also runs as M copies with bytes of its code changed (a fixed seed).
// Prints a line per program; the status is 1 when any run differs.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lib/headless/headless_host.h"
#include "lib/testing/machine_difference.h"
#include "syslib/fonts.h"
#include "vm/loader.h"
#include "vm/machine.h"
#include "vm/step.h"

namespace {

using namespace orv;

struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

// Runs both machines to the program's end or `limit` steps; false when they differ.
bool run_in_lockstep(const std::string& name, const std::vector<uint8_t>& bytes, uint64_t limit) {
    static FontTables fonts{};
    auto batch = std::make_unique<Machine>();
    auto single = std::make_unique<Machine>();
    run::HeadlessHost batch_host, single_host;
    batch->host = &batch_host;
    single->host = &single_host;
    for (Machine* m : {batch.get(), single.get()}) {
        m->fonts = &fonts;
        m->files.root_folder = m->files.current_folder = "/tmp/lockstep/";
        if (load_program(*m, bytes.data(), bytes.size()) != LoadResult::Loaded) {
            std::printf("%s: not a program\n", name.c_str());
            return true;
        }
        m->clock.random_seed = 12345;
    }
    Random random{1};
    uint64_t total = 0, batches = 0;
    while (batch->running && total < limit) {
        const uint64_t wanted =
            batches % 3 == 0 ? 1 + random.next() % 64 : 1 + random.next() % 2'000'000;
        const uint64_t taken = run_steps(*batch, wanted);
        for (uint64_t s = 0; s < taken; ++s) step(*single);
        total += taken;
        ++batches;
        if (const auto d = test::first_difference(*batch, *single)) {
            std::printf("%s: DIFFERS after %llu steps (a batch of %llu) in %s: 0x%llx in "
                        "batches, 0x%llx in single steps\n",
                        name.c_str(), static_cast<unsigned long long>(total),
                        static_cast<unsigned long long>(wanted), d->what.c_str(),
                        static_cast<unsigned long long>(d->first),
                        static_cast<unsigned long long>(d->second));
            return false;
        }
        batch_host.advance(taken);
        single_host.advance(taken);
        if (batch->delay_count) batch->delay_count = single->delay_count = 0;
        if (batch->waiting_for_key)
            batch->pending_key = single->pending_key = uint8_t(0x80 | (0x0D + batches % 8));
    }
    std::printf("%s: same, %llu steps in %llu batches\n", name.c_str(),
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(batches));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    uint64_t limit = 300'000'000;
    unsigned mutants = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--steps" && i + 1 < argc)
            limit = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--mutants" && i + 1 < argc)
            mutants = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else
            files.push_back(arg);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: lockstep [--steps N] [--mutants M] PROGRAM.orv...\n");
        return 2;
    }
    bool all_same = true;
    Random random{7};
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::printf("%s: cannot be read\n", file.c_str());
            all_same = false;
            continue;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        all_same &= run_in_lockstep(file, bytes, limit);
        // Copies with code bytes set to opcodes, to any byte, or to a piece of the code
        // copied elsewhere (the 16 bytes of the header stay).
        for (unsigned k = 0; k < mutants && bytes.size() > 32; ++k) {
            std::vector<uint8_t> copy = bytes;
            const std::size_t code = copy.size() - 16;
            for (uint32_t n = 1 + random.next() % 40; n > 0; --n) {
                const std::size_t at = 16 + random.next() % code;
                const uint32_t choice = random.next() % 10;
                if (choice < 5) {
                    copy[at] = static_cast<uint8_t>(1 + random.next() % 0x53);
                } else if (choice < 8) {
                    copy[at] = static_cast<uint8_t>(random.next());
                } else {
                    const std::size_t to = 16 + random.next() % code;
                    for (std::size_t j = 0, length = 1 + random.next() % 12;
                         j < length && at + j < copy.size() && to + j < copy.size(); ++j)
                        copy[to + j] = bytes[at + j];
                }
            }
            all_same &= run_in_lockstep(file + " #" + std::to_string(k + 1), copy, limit);
        }
    }
    return all_same ? 0 : 1;
}
