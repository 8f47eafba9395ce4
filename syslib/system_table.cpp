// The dispatch table of the system functions and the name lookup.
#include "syslib/system_functions.h"

namespace orv {

// Built once during static initialization by an immediately invoked lambda. Any slot that the list
// gives no handler stays null, because table{} value-initializes every entry.
const std::array<SystemFunction, SYSTEM_FUNCTION_COUNT> kSystemFunctions = [] {
    std::array<SystemFunction, SYSTEM_FUNCTION_COUNT> table{};
// Each handler goes to the slot given by the low seven bits of its code, so code 0x96 fills slot
// 0x16.
#define ORV_SYSTEM_FUNCTION_HANDLER(code, name, args, result) table[(code)&0x7F] = &name;
    ORV_SYSTEM_FUNCTION_LIST(ORV_SYSTEM_FUNCTION_HANDLER)
#undef ORV_SYSTEM_FUNCTION_HANDLER
    return table;
}();

std::optional<uint8_t> find_system_function(std::string_view name) {
    // NoOp is refused before the search, so no code is ever returned for that name, whatever
    // entries carry it.
    if (name == "NoOp") return std::nullopt;
    // A match at index i maps back to code 0x80 + i, which undoes the low-seven-bit slotting: slot
    // 0x16 gives 0x96 again.
    for (unsigned i = 0; i < SYSTEM_FUNCTION_COUNT; ++i)
        if (kSystemFunctionInfo[i].name == name) return static_cast<uint8_t>(0x80 + i);
    return std::nullopt;
}

} // namespace orv
