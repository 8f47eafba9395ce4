// A launch argument as the adapters read it: a string as it is, a number as JSON writes
// it (so that a seed too large for 32 bits is refused with its digits), and no value at
// all when the argument is absent or null, so that a null does not become the text
// "null".
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/dap/launch_arguments.h"

namespace orv::dap {
namespace {

TEST(LaunchText, StringsAsTheyAreNumbersAsWrittenNullAndAbsentAsNothing) {
    const Json arguments = {{"text", "0x2A"},   {"empty", ""},     {"number", 4294967296},
                            {"fraction", 0.25}, {"none", nullptr}, {"flag", true}};
    const struct {
        const char* name;
        std::optional<std::string> text;
    } cases[] = {
        {"text", "0x2A"},     {"empty", ""},          {"number", "4294967296"},
        {"fraction", "0.25"}, {"none", std::nullopt}, {"absent", std::nullopt},
        {"flag", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(launch_text(arguments, c.name), c.text) << c.name;
}

} // namespace
} // namespace orv::dap
