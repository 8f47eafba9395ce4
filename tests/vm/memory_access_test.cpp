// Constants, loads, addresses, typed references, stores, increments, string
// constants and initial data.
#include <gtest/gtest.h>

#include "lib/testing/test_machine.h"

namespace orv {
namespace {

using test::Code;
using test::TestMachine;

// Runs straight-line code to its end after presetting memory and frame_base.
struct Ran {
    TestMachine t;
    Ran(const Code& code, uint16_t frame_base = 0,
        std::initializer_list<std::pair<uint16_t, uint8_t>> bytes = {}) {
        // frame_base and the preset bytes are set after start(code), so the first step sees them.
        // The loop then steps until pc reaches code.here(), the end of the emitted code, so no
        // exit instruction is needed.
        t.start(code);
        t.m.frame_base = frame_base;
        for (auto [address, value] : bytes) t.m.memory[address] = value;
        while (t.m.pc < code.here()) step(t.m);
    }
};

TEST(Constants, WidthsAndExtension) {
    // Byte constants zero-extend and word constants sign-extend: 0x8000 becomes 0xFFFF8000 while
    // 0x7FFF stays as it is. The three buffer pushes take no operand and give fixed addresses.
    const struct {
        Code code;
        uint32_t expected;
    } cases[] = {
        {Code().op(Opcode::PUSH_BYTE).byte(0xFF), 255},
        {Code().op(Opcode::PUSH_WORD).u16(0x8000), 0xFFFF8000},
        {Code().op(Opcode::PUSH_WORD).u16(0x7FFF), 0x7FFF},
        {Code().op(Opcode::PUSH_DWORD).u32(0xDEADBEEF), 0xDEADBEEF},
        {Code().op(Opcode::PUSH_TEXT_BUFFER), 0x01C0},
        {Code().op(Opcode::PUSH_SCREEN_MEMORY), 0x18C0},
        {Code().op(Opcode::PUSH_GRAPHICS_BUFFER), 0x79C0},
    };
    // Each case takes exactly one step on a fresh machine.
    for (const auto& c : cases) {
        TestMachine t;
        t.start(c.code);
        step(t.m);
        EXPECT_EQ(t.depth(), 1u);
        EXPECT_EQ(t.slot(), c.expected);
    }
}

TEST(Loads, GlobalLocalAndIndexed) {
    // The word at 0x2000 reads as 0xFFFE and the dword as 0x1234FFFE. Indexes are added unscaled
    // and only the low 16 bits of the sum are used: 0xFFFF + 2 reads 0x0001, and index 0x00010005
    // counts as 5, so 0x1FFD + 5 reads 0x2002. Local forms also add frame_base, so 0xFFFF + 0x2001
    // wraps to 0x2000.
    const struct {
        const char* name;
        Code code;
        uint16_t frame_base;
        uint32_t expected;
    } cases[] = {
        {"word sign-extends", Code().op(Opcode::LOAD_WORD).u16(0x2000), 0, 0xFFFFFFFE},
        {"byte zero-extends", Code().op(Opcode::LOAD_BYTE).u16(0x2000), 0, 0xFE},
        {"dword", Code().op(Opcode::LOAD_DWORD).u16(0x2000), 0, 0x1234FFFE},
        {"index wraps", Code().push(2).op(Opcode::LOAD_BYTE_IDX).u16(0xFFFF), 0, 0xAB},
        {"index low 16 bits", Code().push(0x00010005).op(Opcode::LOAD_BYTE_IDX).u16(0x1FFD), 0,
         0x34},
        {"word indexed", Code().push(1).op(Opcode::LOAD_WORD_IDX).u16(0x1FFF), 0, 0xFFFFFFFE},
        {"dword indexed", Code().push(4).op(Opcode::LOAD_DWORD_IDX).u16(0x1FFC), 0, 0x1234FFFE},
        {"local dword", Code().op(Opcode::LOAD_LOCAL_DWORD).u16(5), 0x1FFB, 0x1234FFFE},
        {"local word", Code().op(Opcode::LOAD_LOCAL_WORD).u16(0x10), 0x1FF0, 0xFFFFFFFE},
        {"local byte", Code().op(Opcode::LOAD_LOCAL_BYTE).u16(0xFFFF), 0x2001, 0xFE},
        {"local byte indexed", Code().push(2).op(Opcode::LOAD_LOCAL_BYTE_IDX).u16(1), 0x2000, 0x12},
        {"local word indexed", Code().push(2).op(Opcode::LOAD_LOCAL_WORD_IDX).u16(0), 0x1FFE,
         0xFFFFFFFE},
        {"local dword indexed", Code().push(0xFFFF).op(Opcode::LOAD_LOCAL_DWORD_IDX).u16(1), 0x2000,
         0x1234FFFE},
    };
    // The byte at 0x0001 is there only for the wrapping index case.
    for (const auto& c : cases) {
        Ran r(c.code, c.frame_base,
              {{0x2000, 0xFE}, {0x2001, 0xFF}, {0x2002, 0x34}, {0x2003, 0x12}, {0x0001, 0xAB}});
        EXPECT_EQ(r.t.depth(), 1u) << c.name;
        EXPECT_EQ(r.t.slot(), c.expected) << c.name;
    }
}

TEST(Addresses, ReferencesAndPlainAddresses) {
    // References keep the address in bits 0-15 and the size code 1, 2 or 4 in bits 16-23, so
    // 0xFFF8 + 0x10 wraps to 0x0008. Local references come out with frame_base already added
    // (0x3000 + 5 + 1) and no frame-relative bit. ADDR forms give only the 16-bit address: 0x12345
    // + 0x1000 gives 0x3345.
    const struct {
        Code code;
        uint32_t expected;
    } cases[] = {
        {Code().push(0x10).op(Opcode::REF_BYTE_IDX).u16(0xFFF8), 0x00010008},
        {Code().push(2).op(Opcode::REF_WORD_IDX).u16(0x2000), 0x00022002},
        {Code().push(4).op(Opcode::REF_DWORD_IDX).u16(0x2000), 0x00042004},
        {Code().push(1).op(Opcode::REF_LOCAL_BYTE_IDX).u16(5), 0x00013006},
        {Code().push(1).op(Opcode::REF_LOCAL_WORD_IDX).u16(5), 0x00023006},
        {Code().push(1).op(Opcode::REF_LOCAL_DWORD_IDX).u16(5), 0x00043006},
        {Code().push(0x12345).op(Opcode::ADDR_IDX).u16(0x1000), 0x3345},
        {Code().push(2).op(Opcode::ADDR_LOCAL_IDX).u16(0xE000), 0x1002},
        {Code().op(Opcode::ADDR_LOCAL).u16(7), 0x3007},
        {Code().push(0xABCD1234).op(Opcode::MAKE_BYTE_REF), 0x00011234},
    };
    for (const auto& c : cases) {
        Ran r(c.code, 0x3000);
        EXPECT_EQ(r.t.depth(), 1u);
        EXPECT_EQ(r.t.slot(), c.expected);
    }
}

TEST(TypedReferences, DecodeSizeAndFrameRelativeBit) {
    // Bit 23 marks a frame-relative reference, so 0x00820010 reads the word at 0x3010, which
    // sign-extends. Size codes 0 and 0x10 both read all 32 bits.
    TestMachine t;
    t.m.frame_base = 0x3000;
    write32(t.m, 0x3010, 0x0000FFFE);
    write32(t.m, 0x0010, 0x89ABCDEF);
    EXPECT_EQ(read_ref(t.m, 0x00820010), 0xFFFFFFFEu);
    EXPECT_EQ(read_ref(t.m, 0x00010010), 0xEFu);
    EXPECT_EQ(read_ref(t.m, 0x00000010), 0x89ABCDEFu);
    EXPECT_EQ(read_ref(t.m, 0x00100010), 0x89ABCDEFu);
    EXPECT_EQ(read_ref(t.m, 0xFF010010), 0xEFu); // bits 24-31 ignored
    // 0xFFF8 + 0x10 keeps its low 16 bits, so the frame-relative read lands on 0x0008.
    t.m.frame_base = 0xFFF8;
    write8(t.m, 0x0008, 0x5A);
    EXPECT_EQ(read_ref(t.m, 0x00810010), 0x5Au); // frame-relative wraps
}

TEST(Store, WritesTheWidthOfTheReferenceAndPushesTheWholeValue) {
    // The size code sets how many bytes are written, in little-endian order, while the whole value
    // is pushed back. Codes 0 and 3 write four bytes. The frame-relative case adds frame_base
    // 0x2100 to offset 0.
    const struct {
        const char* name;
        uint32_t ref;
        uint32_t value;
        uint16_t address;
        std::vector<uint8_t> written; // bytes at address..address+4
    } cases[] = {
        {"byte", 0x00012000, 0x1234, 0x2000, {0x34, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"word", 0x00022000, 0x12345678, 0x2000, {0x78, 0x56, 0xEE, 0xEE, 0xEE}},
        {"plain address is 32 bits",
         0x00002000,
         0x12345678,
         0x2000,
         {0x78, 0x56, 0x34, 0x12, 0xEE}},
        {"frame-relative byte", 0x00810000, 0xAB, 0x2100, {0xAB, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"size code 3 is 32 bits", 0x00032000, 0x01020304, 0x2000, {4, 3, 2, 1, 0xEE}},
    };
    for (const auto& c : cases) {
        TestMachine t;
        t.start(Code().push(c.ref).push(c.value).op(Opcode::STORE).op(Opcode::EXIT));
        t.m.frame_base = 0x2100;
        // The 0xEE bytes show that nothing past the reference's width is written.
        for (int i = 0; i < 5; ++i) t.m.memory[c.address + i] = 0xEE;
        t.run();
        EXPECT_EQ(t.depth(), 1u) << c.name;
        EXPECT_EQ(t.slot(), c.value) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(t.m.memory.begin() + c.address,
                                       t.m.memory.begin() + c.address + 5),
                  c.written)
            << c.name;
    }
}

TEST(Increments, PushTheArithmeticResultAndStoreItsLowBits) {
    // Pre forms push the result computed on the extended old value, and only its low bits are
    // stored. A word 0x8000 reads as -32768, so PRE_DEC pushes -32769 and stores 0x7FFF. Post
    // forms push the old value.
    const struct {
        Opcode op;
        uint32_t ref;
        uint32_t initial;
        uint32_t pushed;
        uint32_t stored;
    } cases[] = {
        {Opcode::PRE_INC, 0x00012000, 255, 256, 0},
        {Opcode::POST_INC, 0x00012000, 255, 255, 0},
        {Opcode::PRE_DEC, 0x00022000, 0x8000, uint32_t(-32769), 0x7FFF},
        {Opcode::POST_INC, 0x00022000, 0x7FFF, 32767, 0x8000},
        {Opcode::POST_DEC, 0x00042000, 0, 0, 0xFFFFFFFF},
        {Opcode::PRE_INC, 0x00042000, 0xFFFFFFFF, 0, 0},
    };
    for (const auto& c : cases) {
        TestMachine t;
        t.start(Code().push(c.ref).op(c.op).op(Opcode::EXIT));
        write32(t.m, 0x2000, c.initial);
        t.run();
        EXPECT_EQ(t.depth(), 1u);
        EXPECT_EQ(t.slot(), c.pushed) << kOpcodeInfo[uint8_t(c.op)].mnemonic;
        EXPECT_EQ(read32(t.m, 0x2000), c.stored) << kOpcodeInfo[uint8_t(c.op)].mnemonic;
    }
}

TEST(LoadByteAt, UsesTheLow16BitsOfTheAddress) {
    // Only the low 16 bits of 0x00102005 are used, so the byte comes from 0x2005.
    Ran r(Code().push(0x00102005).op(Opcode::LOAD_BYTE_AT), 0, {{0x2005, 0x99}});
    EXPECT_EQ(r.t.slot(), 0x99u);
}

TEST(Strings, KeyScramblingAndPoolPlacement) {
    TestMachine t;
    // Key 0x5A: "Hi" scrambled, then the key byte itself ends the string.
    t.start(Code()
                .op(Opcode::SET_STRING_KEY)
                .byte(0x5A)
                .op(Opcode::PUSH_STRING)
                .bytes({'H' ^ 0x5A, 'i' ^ 0x5A, 0x5A})
                .op(Opcode::PUSH_STRING)
                .byte(0x5A)); // the empty string
    // Three steps run the key and the two strings. Each string is copied into the pool from 0x7000
    // with a zero end byte and pushed as a reference with 0x10 in bits 16-23. The empty string
    // takes only its zero byte, at 0x7003.
    t.run(3);
    EXPECT_EQ(t.depth(), 2u);
    EXPECT_EQ(t.slot(1), 0x00107000u);
    EXPECT_EQ(t.slot(0), 0x00107003u);
    EXPECT_EQ(t.m.memory[0x7000], 'H');
    EXPECT_EQ(t.m.memory[0x7001], 'i');
    EXPECT_EQ(t.m.memory[0x7002], 0);
    EXPECT_EQ(t.m.memory[0x7003], 0);
    EXPECT_EQ(t.m.string_pointer, 0x7004);
}

TEST(Strings, WithoutKeyAZeroEndsAndThePoolWrapsAfterTheLimit) {
    TestMachine t;
    t.start(Code()
                .op(Opcode::PUSH_STRING)
                .bytes({'a', 'b', 'c', 0})
                .op(Opcode::PUSH_STRING)
                .bytes({'d', 0}));
    // "abc" and its zero run past 0x7300 to 0x7301 without being cut. With the pointer then at
    // 0x7302, the next string starts back at 0x7000.
    t.m.string_pointer = 0x72FE;
    t.run(2);
    EXPECT_EQ(t.slot(1), 0x001072FEu);
    EXPECT_EQ(t.m.memory[0x7301], 0);
    EXPECT_EQ(t.m.memory[0x7300], 'c');
    EXPECT_EQ(t.slot(0), 0x00107000u);
    EXPECT_EQ(t.m.memory[0x7000], 'd');
    EXPECT_EQ(t.m.string_pointer, 0x7002);
}

TEST(Strings, AStringWithoutTerminatorStopsAfterOneLapOfMemory) {
    TestMachine t;
    t.start(Code().op(Opcode::PUSH_STRING));
    std::fill(t.m.image.begin(), t.m.image.end(), uint8_t{0x11});
    t.m.image[16] = 0x0D;
    t.m.string_key = 0x77; // no byte of the image equals the key
    step(t.m);             // must return
    // pc passes the byte at 16 and then exactly MEMORY_SIZE string bytes, one lap, instead of
    // reading on. Each copied byte is still XORed with the key.
    EXPECT_EQ(t.m.pc, 17u + MEMORY_SIZE);
    EXPECT_EQ(t.m.memory[0x7000], 0x11 ^ 0x77);
}

TEST(InitData, CopiesBytesUnscrambled) {
    // INIT_DATA takes a 16-bit destination and a 16-bit length and copies the bytes unchanged
    // despite the key. A zero length copies nothing.
    TestMachine t;
    t.start(Code()
                .op(Opcode::SET_STRING_KEY)
                .byte(0x33)
                .op(Opcode::INIT_DATA)
                .u16(0xFFFE)
                .u16(3)
                .bytes({1, 2, 3})
                .op(Opcode::INIT_DATA)
                .u16(0x2000)
                .u16(0)
                .op(Opcode::EXIT));
    t.run();
    EXPECT_FALSE(t.m.running);
    EXPECT_EQ(t.m.memory[0xFFFE], 1);
    EXPECT_EQ(t.m.memory[0xFFFF], 2);
    EXPECT_EQ(t.m.memory[0x0000], 3); // the copy wraps to the bottom of memory
    // The count is the 16-byte header, 2 for the key, 8 for the first INIT_DATA with its bytes, 5
    // for the empty one and 1 for EXIT.
    EXPECT_EQ(t.m.pc, 16u + 2 + 8 + 5 + 1);
}

} // namespace
} // namespace orv
