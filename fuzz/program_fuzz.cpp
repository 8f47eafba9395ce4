// Fuzz target: a program image, loaded and run for a bounded number of steps on a
// fresh machine whose file functions are confined to a temporary root folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "syslib/fonts.h"
#include "fuzz/temp_folder.h"
#include "vm/host.h"
#include "vm/loader.h"
#include "vm/machine.h"
#include "vm/step.h"

namespace {

constexpr uint64_t STEP_BUDGET = 20'000;

class FuzzHost : public orv::Host {
public:
    uint64_t time_stamp() override { return 0x12345678; }
    orv::LocalTime local_time() override { return {}; }
    // The file dialog is always cancelled (the base class's answer).
};

// The root folder machine files are confined to: emptied now and then.
const std::string& root_folder() { return orv::fuzz::temp_folder(); }

const orv::FontTables* fonts() {
    static const orv::FontTables* tables = [] {
        auto* loaded = new orv::FontTables;
        // The main build's font file when there is one; else every glyph is blank.
        orv::load_font_file(*loaded, ORV_FUZZ_FONT_FILE);
        return static_cast<const orv::FontTables*>(loaded);
    }();
    return tables;
}

void empty_root() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root_folder(), error))
        std::filesystem::remove_all(entry.path(), error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static uint64_t runs = 0;
    if (++runs % 512 == 0) empty_root();

    auto host = std::make_unique<FuzzHost>();
    auto m = std::make_unique<orv::Machine>();
    m->host = host.get();
    m->fonts = fonts();
    m->files.root_folder = root_folder();
    m->files.current_folder = root_folder();

    if (!orv::header_is_valid(data, size)) return 0;
    // fmemopen refuses an empty buffer; a valid header is never empty.
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    orv::load_image(*m, file);
    orv::start_program(*m);

    uint64_t steps = 0;
    while (m->running && steps < STEP_BUDGET) {
        m->paused = false;
        m->delay_count = 0;
        if (m->waiting_for_key && !(m->pending_key & 0x80))
            m->pending_key = static_cast<uint8_t>(0x80 | 0x0D);
        steps += orv::run_steps(*m, STEP_BUDGET - steps) + 1;
    }
    orv::close_program(*m);
    return 0;
}
