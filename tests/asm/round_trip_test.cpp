// The key property of the pair: for any program image, assembling the
// disassembly gives back the same bytes. Checked on the example programs and
// on thousands of seeded random images, some pure noise, some made of valid
// instructions, strings under changing keys, data blocks and jumps.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/asm/asm_test_support.h"
#include "lib/asm/disassembler.h"
#include "vm/opcodes.h"

namespace orv::assembler::test {
namespace {

// Disassembles and reassembles; an empty string means the bytes came back.
std::string round_trip_failure(const std::vector<uint8_t>& image) {
    const auto source = disassemble(image);
    if (!source) return "rejected by the disassembler";
    const auto result = assemble(*source, "round_trip.s");
    if (!result.ok()) return "reassembly failed:\n" + all_errors(result) + "\n" + *source;
    if (result.image != image) return "bytes differ:\n" + *source;
    return {};
}

std::vector<uint8_t> header(std::mt19937& rng, bool random_free_bytes) {
    std::vector<uint8_t> image{'O', 'R', 'V', 0x12};
    for (int i = 0; i < 12; ++i)
        image.push_back(random_free_bytes ? static_cast<uint8_t>(rng()) : 0);
    return image;
}

TEST(RoundTrip, ExamplePrograms) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ORV_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".s") continue;
        const auto assembled = assemble_file(entry.path().string());
        ASSERT_TRUE(assembled.ok()) << all_errors(assembled);
        EXPECT_EQ(round_trip_failure(assembled.image), "") << entry.path();
        ++count;
    }
    EXPECT_GE(count, 2);
}

TEST(RoundTrip, RandomBytes) {
    std::mt19937 rng(20240611);
    for (int n = 0; n < 3000; ++n) {
        auto image = header(rng, n % 2 == 0);
        const size_t length = rng() % 64;
        for (size_t i = 0; i < length; ++i) image.push_back(static_cast<uint8_t>(rng()));
        ASSERT_EQ(round_trip_failure(image), "") << "image " << n;
    }
}

// Code made mostly of valid instructions, so that strings, keys, labels and
// data blocks are common, with the occasional unassigned code or cut-off end.
std::vector<uint8_t> structured_image(std::mt19937& rng) {
    auto image = header(rng, rng() % 4 == 0);
    std::vector<uint32_t> starts;
    uint8_t key = 0;
    const int count = 1 + static_cast<int>(rng() % 30);
    auto byte = [&] { return static_cast<uint8_t>(rng()); };
    for (int k = 0; k < count; ++k) {
        starts.push_back(static_cast<uint32_t>(image.size()));
        const unsigned pick = rng() % 10;
        if (pick == 0) { // a string: text bytes never equal to the key, sometimes GBK pairs
            image.push_back(0x0D);
            const int len = static_cast<int>(rng() % 8);
            for (int i = 0; i < len; ++i) {
                uint8_t plain = rng() % 2 ? static_cast<uint8_t>(0xB0 + rng() % 0x40)
                                          : static_cast<uint8_t>(1 + rng() % 0xFF);
                if (plain == 0) plain = 1;
                image.push_back(plain ^ key);
            }
            image.push_back(key);
        } else if (pick == 1) {
            key = byte();
            image.push_back(0x43);
            image.push_back(key);
        } else if (pick == 2 && !starts.empty()) { // jump to an earlier start or anywhere
            image.push_back(static_cast<uint8_t>(0x39 + rng() % 5)); // 0x39..0x3D
            const uint32_t target =
                rng() % 3 ? starts[rng() % starts.size()] : static_cast<uint32_t>(rng() & 0xFFFFFF);
            for (int i = 0; i < 3; ++i) image.push_back(static_cast<uint8_t>(target >> (8 * i)));
        } else if (pick == 3) {
            image.insert(image.end(), {0x41, byte(), byte()});
            const int len = static_cast<int>(rng() % 6);
            image.insert(image.end(), {static_cast<uint8_t>(len), 0});
            for (int i = 0; i < len; ++i) image.push_back(byte());
        } else if (pick == 4) {
            image.push_back(static_cast<uint8_t>(0x80 + rng() % 0x80));
        } else {
            const uint8_t op = static_cast<uint8_t>(rng() % 0x58);
            image.push_back(op);
            if (op < OPCODE_COUNT && op != 0x0D && op != 0x41)
                for (unsigned i = 0; i < fixed_operand_bytes(kOpcodeInfo[op].format); ++i)
                    image.push_back(byte());
        }
    }
    if (rng() % 5 == 0) image.resize(image.size() - rng() % std::min<size_t>(4, image.size() - 16));
    return image;
}

TEST(RoundTrip, StructuredImages) {
    std::mt19937 rng(7);
    for (int n = 0; n < 3000; ++n) {
        const auto image = structured_image(rng);
        ASSERT_EQ(round_trip_failure(image), "") << "image " << n;
    }
}

TEST(RoundTrip, EveryTwoByteGbkCodeInAString) {
    // All lead/trail pairs, chunked into strings: valid characters come back as
    // text, the rest as escapes; every byte must survive.
    auto image = std::vector<uint8_t>{'O', 'R', 'V', 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        image.push_back(0x0D);
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            image.push_back(static_cast<uint8_t>(lead));
            image.push_back(static_cast<uint8_t>(trail));
        }
        image.push_back(0);
    }
    EXPECT_EQ(round_trip_failure(image), "");
}

} // namespace
} // namespace orv::assembler::test
