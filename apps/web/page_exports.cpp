// The functions the page's script calls in the WebAssembly module: the machine the page
// shows (on the browser's clock, or on the virtual clock for exact tests), its keys,
// its screen, the files' packs and a machine of its own for speed runs.
#include <emscripten/emscripten.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "apps/web/page_files.h"
#include "apps/web/page_loop.h"
#include "apps/web/page_run.h"
#include "lib/device/key_areas.h"
#include "lib/gif/screen_pixels.h"
#include "syslib/fonts.h"
#include "vm/loader.h"
#include "vm/machine.h"
#include "vm/memory_map.h"
#include "vm/step.h"

namespace {

using namespace orv;

uint64_t browser_counts() {
    return static_cast<uint64_t>(emscripten_get_now() * (web::PAGE_COUNTS_PER_SECOND / 1000));
}

FontTables& fonts() {
    static FontTables tables;
    return tables;
}

// The page's machine and its two ways of running.
struct Page {
    Machine& machine = the_machine();
    web::PageHost host;
    web::PageLoop loop{machine, host, browser_counts};
    std::optional<web::VirtualRun> virtual_run;
    std::array<uint8_t, web::LCD_PIXELS_WIDTH * web::LCD_PIXELS_HEIGHT> screen{};
    uint64_t closes_seen = 0;
    bool files_changed = false;

    // Notes when the program closed a file (its data should reach storage).
    void NoteFiles() {
        if (machine.files.closes != closes_seen) files_changed = true;
        closes_seen = machine.files.closes;
    }
};

Page& page() {
    static Page the_page;
    return the_page;
}

std::string& last_text() {
    static std::string text;
    return text;
}

const char* text_result(std::string text) {
    last_text() = std::move(text);
    return last_text().c_str();
}

// The memory of the last machine run by orv_run_headless.
std::array<uint8_t, MEMORY_SIZE>& headless_memory() {
    static std::array<uint8_t, MEMORY_SIZE> memory{};
    return memory;
}

} // namespace

extern "C" {

// The font data file's bytes; a shorter file leaves the rest of the tables 0.
EMSCRIPTEN_KEEPALIVE void orv_set_font(const uint8_t* bytes, int length) {
    FontTables& tables = fonts();
    tables.bytes.fill(0);
    std::memcpy(tables.bytes.data(), bytes,
                std::min<std::size_t>(static_cast<std::size_t>(length), tables.bytes.size()));
    page().machine.fonts = &tables;
}

// The root folder of the program's files (an absolute path ending with '/').
EMSCRIPTEN_KEEPALIVE void orv_set_root(const char* folder) {
    Machine& m = page().machine;
    m.files.root_folder = folder;
    m.files.current_folder = folder;
}

// Switches the page's machine to the virtual clock at ips counts a second.
EMSCRIPTEN_KEEPALIVE void orv_use_virtual_clock(uint32_t ips) {
    page().virtual_run.emplace(page().machine, ips);
}

// Loads and starts a program from its bytes: 0 when it runs, 1 when the bytes are no
// program (nothing changes then). seed >= 0 sets the random seed after the start.
EMSCRIPTEN_KEEPALIVE int orv_open(const uint8_t* bytes, int length, double seed) {
    Page& p = page();
    if (!p.virtual_run) p.machine.host = &p.host;
    if (load_program(p.machine, bytes, static_cast<std::size_t>(length)) != LoadResult::Loaded)
        return 1;
    if (seed >= 0) p.machine.clock.random_seed = static_cast<uint32_t>(seed);
    if (p.virtual_run) {
        p.virtual_run->Start();
    } else {
        p.loop.Start();
    }
    p.host.take_ended();
    p.NoteFiles(); // the files of a program that ran before, closed by the load
    return 0;
}

// One animation frame's work on the browser's clock: 0 no program, 1 waiting for a
// key event, 2 call again at the next animation frame.
EMSCRIPTEN_KEEPALIVE int orv_run_slice(double budget_ms) {
    Page& p = page();
    const web::SliceResult result =
        p.loop.RunSlice(static_cast<uint64_t>(budget_ms * (web::PAGE_COUNTS_PER_SECOND / 1000)));
    p.NoteFiles();
    return static_cast<int>(result);
}

// Runs the virtual clock up to ms; returns the runner's outcome (0 ended, 2 time).
EMSCRIPTEN_KEEPALIVE int orv_run_until(double ms) {
    Page& p = page();
    if (!p.virtual_run || !p.machine.running) return 0;
    const run::RunOutcome outcome = p.virtual_run->RunUntil(static_cast<uint64_t>(ms));
    p.NoteFiles();
    return static_cast<int>(outcome);
}

EMSCRIPTEN_KEEPALIVE void orv_key(int virtual_key, int down) {
    Page& p = page();
    const auto key = static_cast<uint8_t>(virtual_key);
    if (p.virtual_run) {
        if (down) {
            p.virtual_run->Press(key);
        } else {
            p.virtual_run->Release(key);
        }
    } else if (down) {
        p.host.keyboard().press(key);
    } else {
        p.host.keyboard().release(key);
    }
}

EMSCRIPTEN_KEEPALIVE void orv_release_all_keys() { page().host.keyboard().release_all(); }

// The LCD's pixels (160 x 80 bytes, 1 lit): of the last display frame on the
// browser's clock, of screen memory now on the virtual clock.
EMSCRIPTEN_KEEPALIVE const uint8_t* orv_pixels() {
    Page& p = page();
    if (!p.virtual_run) return p.host.pixels().data();
    gif::unpack_screen(p.machine.memory.data() + SCREEN_MEMORY, p.screen.data());
    return p.screen.data();
}

EMSCRIPTEN_KEEPALIVE double orv_frames() { return static_cast<double>(page().host.frames()); }

// 1 once after the program ended on the browser's clock.
EMSCRIPTEN_KEEPALIVE int orv_take_ended() { return page().host.take_ended() ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE int orv_running() { return page().machine.running ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int orv_waiting_for_key() {
    const Machine& m = page().machine;
    return m.running && m.waiting_for_key ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE double orv_steps() {
    Page& p = page();
    return static_cast<double>(p.virtual_run ? p.virtual_run->steps() : p.loop.steps());
}

// 1 once after the program closed a file or ended since the last call.
EMSCRIPTEN_KEEPALIVE int orv_take_files_changed() {
    Page& p = page();
    const bool changed = p.files_changed;
    p.files_changed = false;
    return changed ? 1 : 0;
}

// The pictured key at window point (x, y): fills out[0..4] with its left, top, width,
// height and virtual-key code, and returns 1; 0 when no key is there.
EMSCRIPTEN_KEEPALIVE int orv_hit_key(int x, int y, int* out) {
    const std::optional<frontend::KeyArea> area = frontend::hit_key_area(x, y);
    if (!area) return 0;
    const frontend::PictureRect rect = frontend::key_picture_rect(*area);
    out[0] = rect.left;
    out[1] = rect.top;
    out[2] = rect.width;
    out[3] = rect.height;
    out[4] = area->key;
    return 1;
}

// Installs a pack file's files below the root; an empty text on success.
EMSCRIPTEN_KEEPALIVE const char* orv_install_pack(const char* pack_path, const char* root,
                                                  int keep_existing) {
    return text_result(web::install_pack(pack_path, root, keep_existing != 0).error);
}

// Packs the root folder into target; an empty text on success.
EMSCRIPTEN_KEEPALIVE const char* orv_write_root_pack(const char* root, const char* target) {
    return text_result(web::write_root_pack(root, target).error);
}

// A program run in a machine of its own to its end (or max_steps), on the virtual
// clock at 1,000,000 counts a second with no keys. Returns the steps, or -1 when the
// bytes are no program; orv_headless_memory then gives its 64 KiB of memory.
EMSCRIPTEN_KEEPALIVE double orv_run_headless(const uint8_t* bytes, int length, double max_steps) {
    static std::unique_ptr<Machine> machine;
    if (!machine) machine.reset(new Machine());
    machine->fonts = &fonts();
    machine->files.root_folder = "/tmp/headless/";
    machine->files.current_folder = machine->files.root_folder;
    web::VirtualRun run(*machine, 1'000'000);
    if (load_program(*machine, bytes, static_cast<std::size_t>(length)) != LoadResult::Loaded)
        return -1;
    run.Start();
    const uint64_t limit = max_steps > 0 ? static_cast<uint64_t>(max_steps) : UINT64_MAX;
    const run::RunReport report = run.RunToEnd(limit);
    if (machine->running) end_program(*machine);
    headless_memory() = machine->memory;
    machine->host = nullptr;
    return static_cast<double>(report.steps);
}

EMSCRIPTEN_KEEPALIVE const uint8_t* orv_headless_memory() { return headless_memory().data(); }

} // extern "C"
