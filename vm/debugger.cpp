// Breaking at line markers.
#include "vm/debugger.h"

#include "vm/host.h"
#include "vm/machine.h"

namespace orv {

bool line_mark_breaks(const Machine& m, uint32_t line) {
    switch (m.stop_mode) {
    case STOP_NEVER: return false; // line numbers are 24-bit: never -1
    case STOP_EVERY_LINE: return true;
    case STOP_SAME_FUNCTION:
        return line == 0 || m.last_break_function == 0 || m.last_break_function == m.function_id;
    default: return line == static_cast<uint32_t>(m.stop_mode);
    }
}

void line_mark(Machine& m, uint32_t line) {
    if (!line_mark_breaks(m, line)) return;
    // Recorded before the host is told, so the same-function mode compares later markers against
    // this function.
    m.last_break_function = m.function_id;
    m.paused = true;
    if (m.host) m.host->report_break(m, line);
}

uint32_t break_report_word(const Machine& m) {
    // For example, function_id 0x12345 puts 0x2345 in the high half; frame_base is ORed in
    // unmasked.
    return (m.function_id & 0xFFFFu) << 16 | m.frame_base;
}

} // namespace orv
