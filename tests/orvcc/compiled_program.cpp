// Compile-and-run support for the compiler's tests.
#include "tests/orvcc/compiled_program.h"

namespace orv::test {

// Virtual files are looked up by their exact path string before the disk is tried, so a test can
// provide a header under any path. The lambda holds its own copy of `files`, so the options stay
// usable after the caller's map is gone.
orv::cc::CompileOptions test_options(const VirtualFiles& files) {
    orv::cc::CompileOptions options;
    options.include_dirs = {std::string(ORV_SOURCE_DIR) + "/examples/include"};
    options.reader = [files](const std::string& path) -> std::optional<std::string> {
        const auto f = files.find(path);
        if (f != files.end()) return f->second;
        return orv::assembler::read_file_from_disk(path);
    };
    return options;
}

std::string screen_text(const Machine& m) {
    const unsigned columns = m.text.columns, rows = m.text.rows;
    std::string text;
    // Holds rows, each with its leading newline, that are still blank. They are added to `text`
    // only when a later non-empty row arrives. Rows "A", "", "B", "" give "A\n\nB": the blank row
    // between is kept and the blank row at the end is dropped.
    std::string pending;
    for (unsigned r = 0; r < rows; ++r) {
        std::string row;
        for (unsigned c = 0; c < columns; ++c) {
            const uint8_t b = m.memory[TEXT_BUFFER + r * columns + c];
            // A zero byte in the text buffer reads as a blank, so it is trimmed like a space.
            row += b == 0 ? ' ' : static_cast<char>(b);
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        pending += (r > 0 ? "\n" : "") + row;
        if (!row.empty()) {
            text += pending;
            pending.clear();
        }
    }
    return text;
}

RunResult compile_and_run(const std::string& source, const VirtualFiles& files,
                          const std::string& keys, bool optimize) {
    RunResult result;
    auto options = test_options(files);
    options.optimize = optimize;
    result.compiled = orv::cc::compile(source, "test.c", options);
    if (!result.compiled.ok) return result;
    TestMachine machine;
    const std::vector<uint8_t>& image = result.compiled.image;
    // Only the image bytes from CODE_START onwards are handed to the machine.
    machine.start(std::vector<uint8_t>(image.begin() + CODE_START, image.end()));
    size_t next_key = 0;
    // At most 1000 rounds of 200,000 steps each. A program that never ends therefore stops here
    // with `ended` false.
    for (int rounds = 0; rounds < 1000 && machine.m.running; ++rounds) {
        machine.run(200'000);
        if (machine.m.waiting_for_key) {
            // When the program waits for a key and the keys are used up, the run stops; the
            // program then has not ended.
            if (next_key >= keys.size()) break;
            // Keys are given one per round, in order, each with its high bit set.
            machine.m.pending_key = static_cast<uint8_t>(0x80 | keys[next_key++]);
        }
        machine.m.delay_count = 0;
    }
    result.ended = !machine.m.running;
    result.stack_depth = machine.depth();
    result.stack_depth = machine.depth();
    result.text = screen_text(machine.m);
    // Copies PIXEL_REGION_SIZE bytes starting at SCREEN_MEMORY.
    result.screen.assign(machine.m.memory.begin() + SCREEN_MEMORY,
                         machine.m.memory.begin() + SCREEN_MEMORY + PIXEL_REGION_SIZE);
    return result;
}

} // namespace orv::test
