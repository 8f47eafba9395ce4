// Fuzz target: a font data file as the simulator and orvrun load it, then text drawn
// with the loaded tables. The tables hold the file's bytes and zeros after a short
// file; a glyph drawn in copy mode shows its bitmap; and drawing text changes no
// memory but the glyph scratch and the region drawn into.
//
// The first bytes of the file are also the text that is drawn, so the fuzzer picks
// the codes, full-width ones far outside the table included.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "syslib/fonts.h"
#include "syslib/system_functions.h"
#include "fuzz/temp_folder.h"
#include "vm/machine.h"

namespace {

constexpr uint16_t TEXT_ADDRESS = orv::DATA_AREA;
constexpr std::size_t TEXT_FROM_FILE = 8;
constexpr uint8_t LARGE = 0x80, ON_SCREEN = 0x40, MIRROR = 0x20, COPY = 1;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

const std::string& font_path() {
    static const std::string path = orv::fuzz::temp_folder() + "mrvsim.dat";
    return path;
}

// DrawText(x, y, text, mode) as a program calls it; only the glyph scratch and the
// target region may change.
void draw_and_check(orv::Machine& m, uint8_t x, uint8_t y, uint8_t mode) {
    const uint16_t region = (mode & ON_SCREEN) ? orv::SCREEN_MEMORY : orv::GRAPHICS_BUFFER;
    orv::push(m, x);
    orv::push(m, y);
    orv::push(m, TEXT_ADDRESS);
    orv::push(m, mode);
    // Popping the arguments changes no memory. The copy taken before drawing gets the
    // two regions that may change from after it; then both must be equal.
    static std::array<uint8_t, orv::MEMORY_SIZE> expected;
    expected = m.memory;
    orv::DrawText(m);
    std::memcpy(&expected[orv::GLYPH_SCRATCH], &m.memory[orv::GLYPH_SCRATCH], 32);
    std::memcpy(&expected[region], &m.memory[region], orv::PIXEL_REGION_SIZE);
    if (expected != m.memory) fail("drawing text changed memory outside its region");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(font_path().c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    // Made once: large objects allocated afresh for every input would cost more than
    // the rest of the run.
    static orv::FontTables* const tables = new orv::FontTables;
    static const orv::Machine* const fresh = new orv::Machine;
    static orv::Machine* const m = new orv::Machine;
    tables->bytes.fill(0xA5); // the loader must clear what the file leaves out
    if (!orv::load_font_file(*tables, font_path())) fail("a font file that exists was not loaded");
    const std::size_t kept = std::min(size, orv::FONT_FILE_SIZE);
    static const std::vector<uint8_t> zeros(orv::FONT_FILE_SIZE, 0);
    if ((kept && std::memcmp(tables->bytes.data(), data, kept) != 0) ||
        std::memcmp(tables->bytes.data() + kept, zeros.data(), orv::FONT_FILE_SIZE - kept) != 0)
        fail("the tables differ from the file");

    *m = *fresh;
    m->fonts = tables;
    // The text: the file's first bytes (a zero ends it), then a few fixed codes.
    uint16_t at = TEXT_ADDRESS;
    for (std::size_t i = 0; i < size && i < TEXT_FROM_FILE && data[i]; ++i)
        orv::write8(*m, at++, data[i]);
    static constexpr uint8_t FIXED[] = {'A', 'g', 0xB0, 0xA1, 0xA1, 0xA1, 0xF7, 0xFE, 0xAA, 0xA1};
    for (const uint8_t c : FIXED) orv::write8(*m, at++, c);
    orv::write8(*m, at, 0);

    // A half-width glyph in copy mode at a byte boundary: the screen holds its rows.
    const uint8_t first = orv::read8(*m, TEXT_ADDRESS);
    if (first < 0x80) {
        draw_and_check(*m, 8, 0, LARGE | ON_SCREEN | COPY);
        const std::size_t glyph = orv::LARGE_HALF_OFFSET + std::size_t(first) * 16;
        for (unsigned row = 0; row < 16; ++row) {
            const uint8_t expected = glyph + row < size ? data[glyph + row] : 0;
            if (m->memory[orv::SCREEN_MEMORY + row * 20u + 1] != expected)
                fail("a drawn glyph differs from its bitmap in the file");
        }
    }
    // Both sizes, both targets, mirrored and not, clipped at the right and bottom
    // edges and wrapped above the top.
    draw_and_check(*m, 0, 0, ON_SCREEN | COPY);
    draw_and_check(*m, 150, 72, LARGE | ON_SCREEN | MIRROR | 5);
    draw_and_check(*m, 3, 250, 2);
    draw_and_check(*m, 100, 40, LARGE | MIRROR | 0x0C);
    return 0;
}
