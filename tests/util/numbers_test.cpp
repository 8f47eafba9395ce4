// Typed numbers as the runner's options and both debug adapters' launch arguments take
// them: decimal or 0x-hex digits up to a limit, nothing else.
#include "lib/util/numbers.h"

#include <gtest/gtest.h>

namespace orv::util {
namespace {

TEST(ParseNumber, DecimalOrHexUpToTheLimitAndNothingElse) {
    struct Case {
        const char* text;
        uint64_t max;
        std::optional<uint64_t> value;
    };
    const Case cases[] = {
        {"0", 10, 0},
        {"42", UINT32_MAX, 42},
        {"0x2A", UINT32_MAX, 42},
        {"0X2a", UINT32_MAX, 42},
        {"010", 100, 10}, // decimal, not octal
        {"4294967295", UINT32_MAX, UINT32_MAX},
        {"4294967296", UINT32_MAX, std::nullopt},
        {"0xFFFFFFFFFFFFFFFF", UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, std::nullopt},
        {"", UINT32_MAX, std::nullopt},
        {"0x", UINT32_MAX, std::nullopt},
        {"-1", UINT32_MAX, std::nullopt},
        {"+1", UINT32_MAX, std::nullopt},
        {"0x-1", UINT32_MAX, std::nullopt},
        {" 1", UINT32_MAX, std::nullopt},
        {"12 ", UINT32_MAX, std::nullopt},
        {"1.5", UINT32_MAX, std::nullopt},
        {"seven", UINT32_MAX, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_number(c.text, c.max), c.value) << c.text;
}

} // namespace
} // namespace orv::util
