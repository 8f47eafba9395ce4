// The worst time one step can take: every instruction (0x00-0x7F) and every system
// function except the file functions (their cost is the host's file system) and
// ChooseFile (it waits for a dialog), each run once under many hostile machine
// states: memory of zeros, of 0xFF (no string ever ends), of repeated "%s", "%d",
// line feeds, letters or two-byte characters; an image of 0x00, 0xFF or 0x11 bytes
// with string key 0 or 0x77 (under 0x77 a 0x11 image never ends a string);
// argument slots all 0, -1, 0x7FFFFFFF, 0x80000000, 0xFFFF, addresses near 0xFFFF,
// huge counts and radii, or random mixtures of those.
//
// Each state is timed a few times and its fastest run counts (what the call costs,
// not what the scheduler added); an entry's figure is its slowest state. One line
// per entry, worst first, then the overall worst.
//
// orvworst [--repeats N] [--random N] [--only NAME]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lib/testing/test_machine.h"
#include "syslib/fonts.h"
#include "syslib/system_functions.h"

namespace {

using namespace orv;
using Clock = std::chrono::steady_clock;

constexpr unsigned STACK_SLOTS = 64;

struct Entry {
    std::string name;
    uint8_t code;
};

// Every timed entry, named from the opcode list and the system-function list.
std::vector<Entry> entries() {
    std::vector<Entry> list;
    char name[48];
    for (unsigned c = 0; c < 0x80; ++c) {
        const std::string_view mnemonic = kOpcodeInfo[c].mnemonic;
        if (mnemonic.empty())
            std::snprintf(name, sizeof name, "(unassigned 0x%02X)", c);
        else
            std::snprintf(name, sizeof name, "%.*s", int(mnemonic.size()), mnemonic.data());
        list.push_back({name, uint8_t(c)});
    }
    for (unsigned c = SYSTEM_FUNCTION_FIRST; c <= SYSTEM_FUNCTION_LAST; ++c) {
        const std::string_view f = kSystemFunctionInfo[c & 0x7F].name;
        if (f.starts_with("File") || f == "ChangeFolder" || f == "ChooseFile") continue;
        if (f == "NoOp")
            std::snprintf(name, sizeof name, "NoOp 0x%02X", c);
        else
            std::snprintf(name, sizeof name, "%.*s", int(f.size()), f.data());
        list.push_back({name, uint8_t(c)});
    }
    return list;
}

struct MemoryFill {
    const char* name;
    std::string pattern; // repeated over all of memory
};

const std::vector<MemoryFill> kMemoryFills = {
    {"zeros", std::string(1, '\0')},
    {"0xFF", "\xFF"},
    {"%s", "%s"},
    {"%d", "%d"},
    {"line feeds", "\n"},
    {"letters", "a"},
    {"two-byte", "\xB0\xA1"},
    {"near misses", "aaaab"},
};

struct ImageFill {
    uint8_t byte;
    uint8_t key;
};
const ImageFill kImageFills[] = {{0x00, 0x00}, {0xFF, 0x00}, {0x11, 0x77}, {0xFF, 0x77}};

const uint32_t kValues[] = {0,      1,      0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFF,
                            0xFFFE, 0xFFF0, 0xFFC0,      0x7000,      0x2000,      0x18C0,
                            40,     80,     159,         160,         255,         0x10FF};

// Slot values from the top of the stack down (index 0 is popped first).
using Arguments = std::vector<uint32_t>;

std::vector<Arguments> argument_sets(unsigned random_sets) {
    std::vector<Arguments> sets;
    for (uint32_t v : kValues) sets.push_back(Arguments(STACK_SLOTS, v));
    std::mt19937 rng(12345);
    std::uniform_int_distribution<size_t> pick(0, std::size(kValues) - 1);
    for (unsigned i = 0; i < random_sets; ++i) {
        Arguments a(STACK_SLOTS);
        for (uint32_t& v : a) v = kValues[pick(rng)];
        sets.push_back(a);
    }
    return sets;
}

struct Rig {
    test::TestMachine t;
    std::unique_ptr<FontTables> fonts = std::make_unique<FontTables>();
    std::vector<std::array<uint8_t, MEMORY_SIZE>> memories;

    Rig() {
        t.start(test::Code());
        t.m.fonts = fonts.get();
        for (const MemoryFill& f : kMemoryFills) {
            std::array<uint8_t, MEMORY_SIZE> memory;
            for (unsigned i = 0; i < MEMORY_SIZE; ++i)
                memory[i] = uint8_t(f.pattern[i % f.pattern.size()]);
            memories.push_back(memory);
        }
    }

    // Puts the machine into one hostile state with `code` at pc.
    void prepare(uint8_t code, size_t memory, const Arguments& arguments, uint8_t key) {
        Machine& m = t.m;
        m.memory = memories[memory];
        // The text screen in the large or the small font, cursor at the start; the
        // text buffer keeps the fill (a zero there would end every string).
        push(m, arguments[5] & 1);
        SetTextMode(m);
        std::copy_n(memories[memory].begin() + TEXT_BUFFER, TEXT_BUFFER_SIZE,
                    m.memory.begin() + TEXT_BUFFER);
        for (unsigned i = 0; i < STACK_SLOTS; ++i)
            write32(m, uint16_t(STACK_BASE + 4 * (STACK_SLOTS - 1 - i)), arguments[i]);
        m.stack_index = 0;
        m.pc = CODE_START;
        m.image[CODE_START] = code;
        m.string_key = key;
        m.string_pointer = STRING_POOL;
        m.frame_base = uint16_t(arguments[1]);
        m.frame_top = uint16_t(arguments[2]);
        m.running = true;
        m.paused = false;
        m.waiting_for_key = false;
        m.delay_count = 0;
        m.pending_key = 0;
        m.host_key_state.fill(uint8_t(arguments[3] & 0x80));
    }

    double time_step() {
        const auto start = Clock::now();
        step(t.m);
        const auto end = Clock::now();
        return std::chrono::duration<double, std::micro>(end - start).count();
    }
};

struct Worst {
    double microseconds = 0;
    std::string state;
};

std::string describe(const char* memory, const ImageFill* image, const Arguments& arguments) {
    char text[160];
    if (image)
        std::snprintf(text, sizeof text, "memory %s, image 0x%02X key 0x%02X, slots %X %X %X ...",
                      memory, image->byte, image->key, arguments[0], arguments[1], arguments[2]);
    else
        std::snprintf(text, sizeof text, "memory %s, slots %X %X %X %X %X %X ...", memory,
                      arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                      arguments[5]);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    unsigned repeats = 3;
    unsigned random_sets = 40;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const unsigned value = unsigned(std::strtoul(argv[i + 1], nullptr, 10));
        if (option == "--repeats")
            repeats = std::max(1u, value);
        else if (option == "--random")
            random_sets = value;
        else if (option == "--only")
            only = argv[i + 1];
    }

    Rig rig;
    const std::vector<Arguments> sets = argument_sets(random_sets);
    std::vector<Entry> list = entries();
    if (!only.empty()) std::erase_if(list, [&](const Entry& e) { return e.name != only; });
    if (list.empty()) {
        std::fprintf(stderr, "orvworst: no entry named %s\n", only.c_str());
        return 1;
    }
    std::vector<Worst> worst(list.size());

    auto measure = [&](size_t e, size_t memory, const Arguments& arguments, uint8_t key,
                       const ImageFill* image) {
        double best = 1e300;
        for (unsigned r = 0; r < repeats; ++r) {
            rig.prepare(list[e].code, memory, arguments, key);
            best = std::min(best, rig.time_step());
        }
        if (best > worst[e].microseconds)
            worst[e] = {best, describe(kMemoryFills[memory].name, image, arguments)};
    };

    // Instructions: their operands come from the image.
    for (const ImageFill& image : kImageFills) {
        std::fill(rig.t.m.image.begin(), rig.t.m.image.end(), image.byte);
        for (size_t e = 0; e < list.size(); ++e) {
            if (list[e].code >= 0x80) continue;
            for (size_t memory : {size_t{0}, size_t{1}})
                for (size_t s = 0; s < std::size(kValues); ++s)
                    measure(e, memory, sets[s], image.key, &image);
        }
    }
    // System functions: their arguments come from the stack.
    std::fill(rig.t.m.image.begin(), rig.t.m.image.end(), uint8_t{0});
    for (size_t e = 0; e < list.size(); ++e) {
        if (list[e].code < 0x80) continue;
        for (size_t memory = 0; memory < kMemoryFills.size(); ++memory)
            for (const Arguments& arguments : sets) measure(e, memory, arguments, 0x77, nullptr);
    }

    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return worst[a].microseconds > worst[b].microseconds;
    });
    std::printf("%-22s %12s  %s\n", "entry", "worst us", "state of the worst run");
    for (size_t i : order)
        std::printf("%-22s %12.2f  %s\n", list[i].name.c_str(), worst[i].microseconds,
                    worst[i].state.c_str());
    const size_t top = order.front();
    std::printf("overall worst: %s %.2f us\n", list[top].name.c_str(), worst[top].microseconds);
    return 0;
}
