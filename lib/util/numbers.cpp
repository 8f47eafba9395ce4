// Numbers that people type.
#include "lib/util/numbers.h"

#include <cerrno>
#include <cstdlib>

namespace orv::util {

std::optional<uint64_t> parse_number(const std::string& text, uint64_t max) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    // strtoull accepts a sign or a leading space after the prefix, so those are refused here. "0x"
    // alone has only two characters, so it is read as decimal and fails at 'x'.
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
    // errno is set when the value overflows unsigned long long, and *end points at trailing text
    // such as the "k" of "12k".
    if (errno != 0 || *end != '\0' || value > max) return std::nullopt;
    return value;
}

} // namespace orv::util
