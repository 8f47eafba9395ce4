// What machine initialisation resets in the system functions' own state.
#include "vm/system_library.h"

#include <algorithm>

#include "vm/host.h"
#include "vm/machine.h"

namespace orv {

void reset_library_state(Machine& m) {
    TextState& t = m.text;
    t.small_font = false;
    t.columns = 20;
    t.rows = 5;
    t.cursor_column = 0;
    t.cursor_row = 0;
    t.cursor_position = 0;
    t.refresh_mask = 0;
    std::fill_n(m.memory.begin() + TEXT_BUFFER, TEXT_BUFFER_SIZE, uint8_t{0});

    const uint64_t counter = m.host ? m.host->time_stamp() : 0;
    // Seeded from the host time stamp, or from 0 when there is no host; OR-ing in 1 keeps the seed
    // odd and never zero, so a count of 0x100 gives 0x101.
    m.clock.random_seed = static_cast<uint32_t>(counter) | 1u;

    m.files.slots.fill(nullptr);

    m.drawing.bit_reversal = make_bit_reversal();

    // Relative machine names resolve from the current folder, so after a reset they start at the
    // root folder.
    m.files.current_folder = m.files.root_folder;
}

} // namespace orv
