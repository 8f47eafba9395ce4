// The runner's trace and orvdis write the operands of the same bytes the same way.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "lib/testing/process.h"

namespace orv::test {
namespace {

const std::string kBin = ORV_BIN_DIR;
const std::string kPrograms = ORV_TEST_PROGRAMS;

// orvdis --listing: offset -> instruction text. orvdis names jump and call targets
// with labels (L007C) where the trace writes the number (0x00007C): the labels are
// turned back into numbers.
std::map<unsigned, std::string> disassembly(const std::string& listing) {
    std::map<unsigned, std::string> lines;
    const std::regex line(R"(^        (.*?) *; ([0-9A-F]{6}):.*$)");
    const std::regex label(R"(\bL([0-9A-F]{4,6})$)");
    std::istringstream in(listing);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch match;
        if (!std::regex_match(text, match, line)) continue;
        std::string instruction = match[1];
        std::smatch target;
        if (std::regex_search(instruction, target, label)) {
            char number[16];
            std::snprintf(number, sizeof number, "0x%06lX", std::stoul(target[1], nullptr, 16));
            instruction = target.prefix().str() + number;
        }
        lines[static_cast<unsigned>(std::stoul(match[2], nullptr, 16))] = instruction;
    }
    return lines;
}

TEST(TraceAgreement, EveryOperandLayoutReadsAsInTheDisassembly) {
    const std::string program = kPrograms + "/operands.orv";
    const ProcessResult dis = run_process(kBin + "/orvdis", {"--listing", program});
    ASSERT_EQ(dis.status, 0) << dis.err;
    const ProcessResult run = run_process(kBin + "/orvrun", {"--trace", "--quiet", program});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<unsigned, std::string> expected = disassembly(dis.out);

    const std::regex trace_line(R"(^([0-9A-F]{6})  (.*)$)");
    std::istringstream in(run.err);
    std::string text;
    unsigned compared = 0;
    while (std::getline(in, text)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, trace_line)) << text;
        const unsigned offset = static_cast<unsigned>(std::stoul(match[1], nullptr, 16));
        const auto found = expected.find(offset);
        ASSERT_NE(found, expected.end()) << "no instruction at " << match[1] << " in\n" << dis.out;
        EXPECT_EQ(match[2].str(), found->second) << "at " << match[1];
        ++compared;
    }
    // Every layout is there: numbers, negative dwords, init data, keyed GBK strings,
    // markers, calls and jumps, unnamed system functions and unassigned bytes.
    EXPECT_EQ(compared, 27u) << run.err;
    for (const char* sample : {"PUSH_DWORD -294967296", "INIT_DATA 0x2200, 0x01, 0xFF, 0x61, 0x62",
                               "中文\"", "SYS 0x9A", ".byte 0xE0", "CALL 0x00007C"})
        EXPECT_NE(run.err.find(sample), std::string::npos) << sample << "\n" << run.err;
}

} // namespace
} // namespace orv::test
