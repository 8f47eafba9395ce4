// Line markers that stop the program for a debugger. The stop mode decides which
// markers break; a break pauses the machine and reports the data area to the host,
// which passes it on to the launcher and may resume the machine before it returns.
#pragma once

#include <cstdint>

namespace orv {

struct Machine;

// Stop modes: never (-1), every line (-2), the next line of the function last stopped
// in (0; before any break, the first line), or one line number (anything else).
inline constexpr int32_t STOP_NEVER = -1;
inline constexpr int32_t STOP_EVERY_LINE = -2;
inline constexpr int32_t STOP_SAME_FUNCTION = 0;

// Whether a LINE_MARK with this line number breaks under the current stop mode.
bool line_mark_breaks(const Machine& m, uint32_t line);

// The LINE_MARK instruction's work once its line number is fetched: on a break,
// remember the function, pause, and report to the host.
void line_mark(Machine& m, uint32_t line);

// The break report's dwData: the low 16 bits of function_id above frame_base.
uint32_t break_report_word(const Machine& m);

} // namespace orv
