// Machine initialisation and the process's machine record.
#include "vm/machine.h"

#include <algorithm>

#include "vm/fused.h"

namespace orv {

void initialise_machine(Machine& m) {
    m.pc = CODE_START;
    std::fill_n(m.memory.begin() + DATA_AREA, DATA_AREA_SIZE, uint8_t{0});
    m.host_key_state.fill(0);
    m.stack_index = 0;
    m.string_pointer = STRING_POOL;
    m.string_key = 0;
    m.delay_count = 0;
    m.pending_key = 0;
    m.waiting_for_key = false;
    reset_library_state(m);
    forget_decoded(m);
}

Machine& the_machine() {
    // Static storage: 1.1 MiB that must not live on a stack.
    static Machine machine;
    return machine;
}

} // namespace orv
