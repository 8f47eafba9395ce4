// Assembled programs run end to end by orvrun, checked through its memory dump.
#include <gtest/gtest.h>

#include <string>

#include "lib/testing/process.h"

namespace orv::test {
namespace {

// The runner binary, found in the folder that ORV_BIN_DIR names.
const std::string kRunner = std::string(ORV_BIN_DIR) + "/orvrun";
// The folder of prebuilt .orv programs, given by ORV_TEST_PROGRAMS.
const std::string kPrograms = ORV_TEST_PROGRAMS;

// Little-endian 32-bit read. Only the top byte is widened before its shift by 24, which an int
// might not hold. The lower bytes promote to int and fit.
uint32_t dword_at(const std::vector<uint8_t>& memory, size_t at) {
    return memory[at] | memory[at + 1] << 8 | memory[at + 2] << 16 | uint32_t(memory[at + 3]) << 24;
}

// CRC-16/XMODEM, bit by bit.
uint16_t crc_xmodem(const std::string& text) {
    // Starts at 0. Each byte is xored into the top eight bits, then eight shifts follow, each
    // xoring in 0x1021 when the top bit shifts out.
    uint16_t crc = 0;
    for (unsigned char c : text) {
        crc ^= uint16_t(c << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// strings.orv leaves "Hello, world" at 0x2000 and its results from 0x2100 on. The compare takes 13
// bytes, so the terminating zero must be there too.
TEST(OrvrunPrograms, StringAndMemoryFunctions) {
    TempDir dir;
    const ProcessResult r = run_process(
        kRunner, {"--dump-memory", (dir / "m.bin").string(), kPrograms + "/strings.orv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> memory = read_file(dir / "m.bin");
    ASSERT_EQ(memory.size(), 65536u);
    const std::string expected = "Hello, world";
    EXPECT_EQ(std::string(memory.begin() + 0x2000, memory.begin() + 0x2000 + 13),
              std::string(expected.c_str(), 13));
    // Expected in order: the length 12, the CRC of the text, 'Q', 0x2007, the fill pattern 0xAB in
    // four bytes, and a zero byte right after it.
    EXPECT_EQ(dword_at(memory, 0x2100), expected.size());
    EXPECT_EQ(dword_at(memory, 0x2104), crc_xmodem(expected));
    EXPECT_EQ(dword_at(memory, 0x2108), uint32_t('Q'));
    EXPECT_EQ(dword_at(memory, 0x210C), 0x2007u);
    EXPECT_EQ(dword_at(memory, 0x2200), 0xABABABABu);
    EXPECT_EQ(memory[0x2204], 0);
}

} // namespace
} // namespace orv::test
