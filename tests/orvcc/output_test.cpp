// What the compiler writes besides the program: the assembly text (-S), which
// assembles to the same bytes, and the debugger markers and map of -g. Also the
// size of the code against the unoptimised output, and the addresses the code
// takes from the machine's memory map.
#include <gtest/gtest.h>

#include "lib/asm/assembler.h"
#include "tests/orvcc/compiled_program.h"
#include "vm/memory_map.h"

namespace orv::test {
namespace {

const char* const kProgram = R"(int total;
int add(int a, int b) {
    return a + b;
}
int main() {
    int i;
    for (i = 0; i < 3; i++)
        total = add(total, i);
    PrintFormatted("%d", total);
    return 0;
}
)";

TEST(CompilerOutput, AssemblyTextAssemblesToTheSameBytes) {
    for (const bool debug : {false, true}) {
        for (const bool optimize : {false, true}) {
            auto options = test_options();
            options.debug_markers = debug;
            options.optimize = optimize;
            const auto compiled = orv::cc::compile(kProgram, "test.c", options);
            ASSERT_TRUE(compiled.ok) << compiled.messages;
            const auto assembled = orv::assembler::assemble(compiled.assembly, "test.s");
            ASSERT_TRUE(assembled.ok());
            EXPECT_EQ(assembled.image, compiled.image)
                << "debug " << debug << " optimize " << optimize;
        }
    }
}

// Records each line marker the program passes, with the function it is in.
class MarkerHost : public FixedHost {
public:
    std::vector<std::pair<uint32_t, uint32_t>> breaks; // function id, line
    void report_break(Machine& m, uint32_t line) override {
        breaks.emplace_back(m.function_id, line);
        m.paused = false;
    }
};

TEST(CompilerOutput, DebugMarkersCarryTheSourceLines) {
    auto options = test_options();
    options.debug_markers = true;
    const auto compiled = orv::cc::compile(kProgram, "test.c", options);
    ASSERT_TRUE(compiled.ok) << compiled.messages;
    EXPECT_EQ(compiled.map, "1 add test.c\n2 main test.c\n");

    TestMachine machine;
    MarkerHost host;
    machine.m.host = &host;
    machine.m.stop_mode = -2; // every line marker breaks
    machine.start(std::vector<uint8_t>(compiled.image.begin() + CODE_START, compiled.image.end()));
    machine.run();
    EXPECT_FALSE(machine.m.running);
    // The loop's test stands after its body, so its marker (line 7) is passed once,
    // before the first jump to the test.
    std::vector<uint32_t> lines;
    for (const auto& b : host.breaks) lines.push_back(b.second);
    std::vector<uint32_t> functions;
    for (const auto& b : host.breaks) functions.push_back(b.first);
    EXPECT_EQ(lines, (std::vector<uint32_t>{7, 8, 3, 8, 3, 8, 3, 9, 10}));
    EXPECT_EQ(functions, (std::vector<uint32_t>{2, 2, 1, 2, 1, 2, 1, 2, 2}));
    EXPECT_EQ(screen_text(machine.m), "3");
}

TEST(CompilerOutput, OptimisedCodeIsSmallerAndComputesTheSame) {
    auto options = test_options();
    const auto fast = orv::cc::compile(kProgram, "test.c", options);
    options.optimize = false;
    const auto plain = orv::cc::compile(kProgram, "test.c", options);
    ASSERT_TRUE(fast.ok && plain.ok);
    EXPECT_LT(fast.image.size() * 10, plain.image.size() * 9)
        << fast.image.size() << " against " << plain.image.size();
    for (const auto* c : {&fast, &plain}) {
        TestMachine machine;
        machine.start(std::vector<uint8_t>(c->image.begin() + CODE_START, c->image.end()));
        machine.run();
        EXPECT_EQ(screen_text(machine.m), "3");
    }
}

// Globals fill the data area from its start, call frames begin after them, and
// STORE's typed references carry the size code and the frame-relative bit.
TEST(CompilerOutput, AddressesFollowTheMemoryMap) {
    const auto compiled = orv::cc::compile("int g = 5;\nchar s[3];\n"
                                           "int main() { int x; x = 2; g = x; return 0; }\n",
                                           "test.c", test_options());
    ASSERT_TRUE(compiled.ok) << compiled.messages;
    for (const std::string& line :
         {"INIT_DATA " + std::to_string(DATA_AREA) + ", 5",
          "SET_FRAME_TOP " + std::to_string(DATA_AREA + 7), // after g and s
          "PUSH_DWORD " + std::to_string(REF_SIZE_DWORD << 16 | DATA_AREA),
          // x, after the frame's 5-byte header
          "PUSH_DWORD " + std::to_string(REF_FRAME_RELATIVE | REF_SIZE_DWORD << 16 | 5)})
        EXPECT_NE(compiled.assembly.find("        " + line + "\n"), std::string::npos)
            << line << "\n"
            << compiled.assembly;

    // The data area holds exactly DATA_AREA_SIZE bytes of globals.
    const std::string size = std::to_string(DATA_AREA_SIZE);
    const auto full = orv::cc::compile("char a[" + size + "];\nint main() { return 0; }\n",
                                       "test.c", test_options());
    EXPECT_TRUE(full.ok) << full.messages;
    EXPECT_NE(full.messages.find("only 0 bytes of the data area are left"), std::string::npos)
        << full.messages;
    const auto over = orv::cc::compile("char a[" + size + "];\nchar b;\nint main() { return 0; }\n",
                                       "test.c", test_options());
    EXPECT_FALSE(over.ok);
    EXPECT_NE(over.messages.find("test.c:2:6: error: global 'b' does not fit in the data area "
                                 "(1 bytes, 0 left)"),
              std::string::npos)
        << over.messages;
}

} // namespace
} // namespace orv::test
