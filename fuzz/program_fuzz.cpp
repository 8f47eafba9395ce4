// Fuzz target: a program image run twice, on two machines, once in batches of the
// batch runner (run_steps) and once in single steps (step). After every batch the two
// must agree on the registers, the run state, memory and the number of steps taken;
// the first difference aborts with its name. Batch sizes come from the input, so that
// batch ends fall anywhere, inside fused sequences too.
//
// Each machine's file functions are confined to a folder of its own below the
// temporary root (two names of one length, so that machine names resolve alike), and
// both folders are emptied before every run. The machines live as long as the process:
// a run clears only what the previous one touched.
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/temp_folder.h"
#include "lib/testing/machine_difference.h"
#include "syslib/fonts.h"
#include "vm/debugger.h"
#include "vm/host.h"
#include "vm/loader.h"
#include "vm/machine.h"
#include "vm/step.h"

namespace {

// What a run may cost, per machine, counted in steps: a step costs one, a system
// function that draws more than a point, walks a string or a block of memory, or
// opens a file costs HEAVY_CALL more. Under the sanitizers such a call takes as long
// as a thousand plain steps or more (a text refresh draws the whole screen pixel by
// pixel), and a program that prints in a loop would otherwise spend whole seconds on
// one input.
constexpr uint64_t RUN_COST = 20'000;
constexpr uint64_t HEAVY_CALL = 1'000;

constexpr std::array<bool, 256> kHeavyCalls = [] {
    std::array<bool, 256> heavy{};
    // PrintChar, PrintFormatted, StrCopy, StrLength, RefreshText, PutBlock, DrawText,
    // FillBox, DrawBox, DrawLine, DrawRect, DrawCircle, DrawEllipse.
    for (uint8_t code :
         {0x80, 0x82, 0x83, 0x84, 0x86, 0x88, 0x8A, 0x8B, 0x8C, 0x96, 0x97, 0x98, 0x99})
        heavy[code] = true;
    // StrConcat, StrFindChar, StrCompare, StrFindStr, MemFill, MemCopy, FileOpen,
    // FileRead, FileWrite, FormatToString, MemMove, Crc16, XorWithKey, ChangeFolder,
    // ShiftGraphics, GetBlock, FloodFill.
    for (uint8_t code : {0xA6, 0xA7, 0xA8, 0xA9, 0xAC, 0xAD, 0xAE, 0xB0, 0xB1, 0xB8, 0xBD, 0xBE,
                         0xBF, 0xC0, 0xC5, 0xC7, 0xCA})
        heavy[code] = true;
    return heavy;
}();

class FuzzHost : public orv::Host {
public:
    uint64_t time_stamp() override { return 0x12345678; }
    orv::LocalTime local_time() override { return {}; }
    // The file dialog is always cancelled (the base class's answer).
};

const orv::FontTables* fonts() {
    static const orv::FontTables* tables = [] {
        auto* loaded = new orv::FontTables;
        // The main build's font file when there is one; else every glyph is blank.
        orv::load_font_file(*loaded, ORV_FUZZ_FONT_FILE);
        return static_cast<const orv::FontTables*>(loaded);
    }();
    return tables;
}

// A folder below the temporary root, made once; its path ends with '/'.
std::string made_folder(const char* name) {
    const std::string folder = orv::fuzz::temp_folder() + name + "/";
    std::filesystem::create_directory(folder);
    return folder;
}

void empty_folder(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        std::filesystem::remove_all(entry.path(), error);
}

// The two machines, made once (zero-initialised, as the loader expects) and reused.
struct Machines {
    FuzzHost host;
    orv::Machine& batch = *new orv::Machine();
    orv::Machine& single = *new orv::Machine();
    const std::string batch_folder = made_folder("batch");
    const std::string single_folder = made_folder("single");
};

Machines& machines() {
    static Machines* const both = new Machines;
    return *both;
}

// Puts back what a run changes and program start leaves alone: the image bytes it
// loaded (programs cannot write the image; the kinds decoded from it are forgotten at
// start), memory, the registers, the debugger markers and the system functions'
// state. A run's outcome then depends on its input only.
void clear_previous_run(orv::Machine& m, orv::Host& host, const std::string& folder) {
    std::fill_n(m.image.begin(), m.image_length, uint8_t{0});
    m.image_length = 0;
    m.program_loaded = false;
    m.memory.fill(0);
    m.a = m.b = 0;
    m.frame_base = m.frame_top = 0;
    m.condition = 0;
    m.running = false;
    m.paused = false;
    m.host_key_state.fill(0);
    m.previous_host_key_state.fill(0);
    m.function_id = 0;
    m.function_marks.fill(0);
    m.function_mark_count = 0;
    m.stop_mode = orv::STOP_NEVER;
    m.last_break_function = 0;
    m.drawing = {};
    m.text = {};
    m.clock = {};
    m.host = &host;
    m.fonts = fonts();
    m.files.root_folder = folder;
    m.files.current_folder = folder;
    empty_folder(folder);
}

// The batch sizes and the host's answers: a generator seeded from the whole input.
class Choices {
public:
    Choices(const uint8_t* data, std::size_t size) {
        uint64_t hash = 0xCBF29CE484222325u; // FNV-1a
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3u;
        state_ = hash | 1;
    }
    uint64_t next() { // xorshift64*
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return (state_ * 0x2545F4914F6CDD1Du) >> 32;
    }
    // Mostly short batches, which end anywhere; now and then long ones, where the
    // batch runner keeps going through its fused sequences.
    uint64_t batch_size() {
        const uint64_t r = next();
        switch (r & 3) {
        case 0:
        case 1: return 1 + (r >> 2) % 8;
        case 2: return 1 + (r >> 2) % 64;
        default: return 1 + (r >> 2) % 512;
        }
    }

private:
    uint64_t state_;
};

// Single steps with the stopping rule of run_steps. Adds what they cost to cost.
uint64_t run_single_steps(orv::Machine& m, uint64_t max_steps, uint64_t& cost) {
    uint64_t done = 0;
    while (done < max_steps) {
        if (!m.waiting_for_key && kHeavyCalls[m.image[m.pc & orv::IMAGE_MASK]]) cost += HEAVY_CALL;
        orv::step(m);
        ++done;
        if (!m.running || m.paused || m.delay_count != 0 || m.waiting_for_key) break;
    }
    cost += done;
    return done;
}

[[noreturn]] void differ(uint64_t steps, const char* what, uint64_t batch, uint64_t single) {
    std::fprintf(stderr,
                 "program_fuzz: after %" PRIu64 " steps the batch runner and single steps "
                 "differ in %s: 0x%" PRIx64 " in batches, 0x%" PRIx64 " in single steps\n",
                 steps, what, batch, single);
    std::abort();
}

void compare(const orv::Machine& batch, const orv::Machine& single, uint64_t steps) {
    if (const auto d = orv::test::first_difference(batch, single))
        differ(steps, d->what.c_str(), d->first, d->second);
}

// Whether the rest of the run could only be NOPs: pc stands in the zeros past the
// loaded bytes, too far from the end of the image to wrap round to the code within
// the steps left, and no key waits to be taken. Random programs often end up sliding
// through those zeros, and the batch runner would decode every one of them.
bool only_nops_ahead(const orv::Machine& m, uint64_t steps_left) {
    const uint32_t at = m.pc & orv::IMAGE_MASK;
    return !m.waiting_for_key && at >= m.image_length && orv::IMAGE_SIZE - at > steps_left;
}

// Loads the input, whose header is valid, into a machine and starts it.
void start(orv::Machine& m, const uint8_t* data, std::size_t size) {
    // fmemopen refuses an empty buffer; a valid header is never empty.
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) std::abort();
    orv::load_image(m, file);
    orv::start_program(m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (!orv::header_is_valid(data, size)) return 0;
    Machines& both = machines();
    orv::Machine& batch = both.batch;
    orv::Machine& single = both.single;
    clear_previous_run(batch, both.host, both.batch_folder);
    clear_previous_run(single, both.host, both.single_folder);
    start(batch, data, size);
    start(single, data, size);

    Choices choices(data, size);
    // The debugger's stop rules: never (mostly), every line, within the function
    // that broke last, or one line number.
    static constexpr int32_t kStopModes[] = {orv::STOP_NEVER, orv::STOP_NEVER, orv::STOP_NEVER,
                                             orv::STOP_EVERY_LINE, orv::STOP_SAME_FUNCTION};
    const uint64_t mode = choices.next() % (std::size(kStopModes) + 1);
    batch.stop_mode = single.stop_mode =
        mode < std::size(kStopModes) ? kStopModes[mode] : int32_t(choices.next() % 64);
    // A few host keys held for the whole run, for the key tests.
    for (uint64_t n = choices.next() % 4; n > 0; --n) {
        const uint64_t key = choices.next() % 256;
        batch.host_key_state[key] = single.host_key_state[key] = 0x80;
    }

    uint64_t steps = 0;
    uint64_t cost = 0;
    while (batch.running && cost < RUN_COST) {
        const uint64_t budget = std::min(choices.batch_size(), RUN_COST - cost);
        const uint64_t batch_steps = orv::run_steps(batch, budget);
        const uint64_t single_steps = run_single_steps(single, budget, cost);
        if (batch_steps != single_steps) differ(steps, "steps taken", batch_steps, single_steps);
        steps += batch_steps;
        compare(batch, single, steps);
        // The host's part, alike on both: a break is resumed, a delay runs out, and a
        // wait for a key gets one.
        const uint8_t key = static_cast<uint8_t>(0x80 | choices.next() % 128);
        for (orv::Machine* m : {&batch, &single}) {
            m->paused = false;
            m->delay_count = 0;
            if (m->waiting_for_key && !(m->pending_key & 0x80)) m->pending_key = key;
        }
        if (cost < RUN_COST && only_nops_ahead(batch, RUN_COST - cost)) break;
    }
    orv::close_program(batch);
    orv::close_program(single);
    return 0;
}
