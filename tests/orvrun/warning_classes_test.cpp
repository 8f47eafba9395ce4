// orvrun --warn=CLASSES, --warnings-as-errors and --timeout: each class selects its
// own warnings, execution that leaves the program's code is reported where it left,
// every stack underflow of a call that takes a count of slots is seen whatever the
// count, and the two ways of ending a run they add have statuses of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "apps/orvrun/options.h"
#include "lib/headless/warnings.h"
#include "lib/testing/process.h"
#include "lib/testing/test_machine.h"

namespace orv::test {
namespace {

const std::string kRunner = std::string(ORV_BIN_DIR) + "/orvrun";

// Runs the code as a program in a fresh root folder, with the options before it.
ProcessResult run_code(const Code& code, std::vector<std::string> options) {
    TempDir dir;
    write_file(dir / "p.orv", program_bytes(code.data()));
    options.insert(options.end(), {"--root", dir.path().string(), (dir / "p.orv").string()});
    return run_process(kRunner, options);
}

// The lines of the text that hold the words.
std::vector<std::string> lines_with(const std::string& text, const std::string& words) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(words) != std::string::npos) found.push_back(line);
    return found;
}

// A program with one mistake of every class: a refused file open, a division by zero,
// a pop from the empty stack, an unassigned code, a string with no end anywhere in
// memory; then it runs off the end of its code.
Code mistakes_of_every_class() {
    Code code;
    code.op(Opcode::INIT_DATA).u16(0x3000).u16(11);
    for (char c : std::string("none.dat\0r\0", 11)) code.byte(uint8_t(c));
    code.push(0x3000).push(0x3009).sys(0xAE).sys(0xD0);  // FileOpen("none.dat", "r"), DropOne
    code.push(7).push(0).op(Opcode::DIV).sys(0xD0);      // 7 / 0, DropOne
    code.sys(0xD0);                                      // DropOne of nothing
    code.byte(0x60);                                     // unassigned
    code.push(0).push(0x41).push(0x2000).sys(0xAC);      // MemFill(0, 'A', 0x2000)
    code.push(0x2000).push(0x41).push(0xE000).sys(0xAC); // MemFill(0x2000, 'A', 0xE000)
    code.push(0x41412020).sys(0x84).sys(0xD0);           // StrLength(0x2020), DropOne
    return code;                                         // and no EXIT
}

TEST(OrvrunWarningClasses, EachClassSelectsItsOwnWarnings) {
    // The words of each class's warnings in the program above.
    const std::pair<uint32_t, std::vector<std::string>> words[] = {
        {run::WARN_STACK, {"popped below its bottom"}},
        {run::WARN_ARITH, {"division by zero"}},
        {run::WARN_FILES, {"the file was not opened: \"none.dat\" does not exist"}},
        {run::WARN_STRINGS, {"has no terminator"}},
        {run::WARN_CODE, {"an unassigned code", "execution went past the end of the program"}},
    };
    const std::pair<std::string, uint32_t> cases[] = {
        {"--warn", run::WARN_ALL},
        {"--warn=all", run::WARN_ALL},
        {"--warn=stack", run::WARN_STACK},
        {"--warn=arith", run::WARN_ARITH},
        {"--warn=files", run::WARN_FILES},
        {"--warn=strings", run::WARN_STRINGS},
        {"--warn=code", run::WARN_CODE},
        {"--warn=files,code", run::WARN_FILES | run::WARN_CODE},
        {"--warnings-as-errors", run::WARN_ALL}, // implies every class
    };
    const Code code = mistakes_of_every_class();
    for (const auto& [option, classes] : cases) {
        SCOPED_TRACE(option);
        const ProcessResult r = run_code(code, {option, "--quiet", "--steps", "5000"});
        std::size_t expected_lines = 0;
        for (const auto& [group, texts] : words) {
            for (const std::string& text : texts) {
                const bool wanted = (classes & group) != 0;
                EXPECT_EQ(lines_with(r.err, text).size(), wanted ? 1u : 0u) << text << "\n"
                                                                            << r.err;
                expected_lines += wanted;
            }
        }
        EXPECT_EQ(lines_with(r.err, "orvrun: warning:").size(), expected_lines) << r.err;
    }
}

TEST(OrvrunWarningClasses, BadClassesAreUsageErrorsThatListTheClasses) {
    for (const char* option : {"--warn=stacks", "--warn=code,", "--warn=,arith"}) {
        SCOPED_TRACE(option);
        const ProcessResult r = run_code(Code().push(1).op(Opcode::EXIT), {option});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("the classes are stack, arith, files, strings, code, all"),
                  std::string::npos)
            << r.err;
    }
}

TEST(OrvrunWarningClasses, OptionsParseToClassSets) {
    const auto parse = [](std::vector<std::string> args, run::Options& options) {
        args.insert(args.begin(), "orvrun");
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        testing::internal::CaptureStderr();
        const run::ParseOutcome outcome =
            run::parse_options(static_cast<int>(argv.size()), argv.data(), options);
        testing::internal::GetCapturedStderr();
        return outcome;
    };
    const std::pair<std::vector<std::string>, uint32_t> cases[] = {
        {{"p.orv"}, 0},
        {{"--warn", "p.orv"}, run::WARN_ALL}, // the program is no class list
        {{"p.orv", "--warn=arith"}, run::WARN_ARITH},
        {{"--warn=stack", "--warn=strings", "p.orv"}, run::WARN_STACK | run::WARN_STRINGS},
        {{"--warn=code", "--warnings-as-errors", "p.orv"}, run::WARN_CODE},
    };
    for (const auto& [args, classes] : cases) {
        run::Options options;
        ASSERT_EQ(parse(args, options), run::ParseOutcome::Run) << args[0];
        EXPECT_EQ(options.warn, classes) << args[0];
        EXPECT_EQ(options.program, "p.orv");
    }
}

TEST(OrvrunLeavingCode, IsReportedOnceWhereItLeft) {
    struct Case {
        const char* name;
        Code code;
        std::string expected; // the whole of standard error
    };
    Case cases[] = {
        {"a jump into the header, again and again",
         Code().push(1).sys(0xD0).op(Opcode::JUMP).u24(0),
         "orvrun: warning: pc 0x00000: execution entered the header (offsets 0 to 15), coming "
         "from pc 0x00016 JUMP\n"},
        {"a program without EXIT runs past its end", Code().push(5).sys(0xD0),
         "orvrun: warning: pc 0x00016: execution went past the end of the program (0x00016), "
         "coming from pc 0x00015 DropOne\n"},
        {"a call far past the end", Code().op(Opcode::CALL).u24(0x1000),
         "orvrun: warning: pc 0x01000: execution went past the end of the program (0x00014), "
         "coming from pc 0x00010 CALL\n"},
        {"a loop that calls a function, which ends the image",
         Code()
             .op(Opcode::CALL)
             .u24(0x18)        // 0x10
             .op(Opcode::JUMP) // 0x14
             .u24(0x10)
             .op(Opcode::ENTER) // 0x18
             .u16(5)
             .byte(0)
             .op(Opcode::RETURN), // 0x1C, the last byte
         ""},
        {"EXIT as the last byte", Code().push(1).op(Opcode::EXIT), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = run_code(c.code, {"--warn=code", "--quiet", "--steps", "20000"});
        EXPECT_EQ(r.err, c.expected);
    }
}

TEST(OrvrunLeavingCode, TheExamplesStayInTheirCode) {
    const std::string examples = std::string(ORV_BIN_DIR) + "/examples/";
    const std::pair<const char*, const char*> runs[] = {
        {"snake.orv", "500:Enter 1500:Down 2500:Left 3500:Up 4500:Right 6000:Esc"},
        {"bounce.orv", "6000:A"},
        {"showcase.orv", "1000:Enter 2000:Enter 3000:Enter 4000:Enter"},
        {"hello.orv", "300:A"},
    };
    for (const auto& [program, keys] : runs) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(std::filesystem::exists(examples + program));
        TempDir root;
        std::filesystem::create_directory(root / "snake");
        const ProcessResult r =
            run_process(kRunner, {"--warn=code", "--time", "8", "--seed", "7", "--keys", keys,
                                  "--root", root.path().string(), examples + program});
        EXPECT_TRUE(lines_with(r.err, "warning").empty()) << r.err;
        EXPECT_TRUE(r.status == 0 || r.status == 3 || r.status == 4) << r.status << r.err;
    }
}

// Stack underflows of the calls that take a count of slots are all seen: a count that
// takes a whole lap of the 64-slot ring (or more) moves the stack index little or not
// at all.
TEST(OrvrunStackWarnings, EveryUnderflowOfACountedCallIsSeen) {
    struct Case {
        std::string name;
        Code code;
        bool underflow;
    };
    std::vector<Case> cases;
    // PrintFormatted(format, values...; count): the format is pushed, no value; the
    // count takes count slots below it (format included).
    for (uint32_t count : {0u, 1u, 2u, 3u, 31u, 32u, 33u, 63u, 64u, 65u, 97u, 128u, 0xFFFFFFFFu}) {
        Code code;
        code.push(0x3000).push(count).sys(0x82).push(1).op(Opcode::EXIT);
        cases.push_back({"PrintFormatted with count " + std::to_string(count), code, count > 1});
    }
    // FormatToString(destination, format, values...; count): the low byte of the count
    // counts.
    for (uint32_t count : {2u, 3u, 63u, 66u, 0x102u}) {
        Code code;
        code.push(0x3000).push(0x3100).push(count).sys(0xB8).push(1).op(Opcode::EXIT);
        cases.push_back(
            {"FormatToString with count " + std::to_string(count), code, (count & 0xFF) > 2});
    }
    // ENTER with its argument count, one slot pushed.
    for (uint8_t count : {uint8_t(1), uint8_t(2), uint8_t(64), uint8_t(65), uint8_t(255)}) {
        Code code;
        code.push(9).op(Opcode::ENTER).u16(5).byte(count).push(1).op(Opcode::EXIT);
        cases.push_back({"ENTER with " + std::to_string(count) + " arguments", code, count > 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = run_code(c.code, {"--warn=stack", "--quiet"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines_with(r.err, "popped below its bottom").size(), c.underflow ? 1u : 0u)
            << r.err;
        EXPECT_TRUE(lines_with(r.err, "pushed past").empty()) << r.err;
    }
}

TEST(OrvrunWarningsAsErrors, AWarnedRunEndsWithItsOwnStatus) {
    const Code divides_by_zero = Code().push(7).push(0).op(Opcode::DIV).push(1).op(Opcode::EXIT);
    const Code clean = Code().push(6).push(3).op(Opcode::DIV).push(1).op(Opcode::EXIT);
    const Code endless_division =
        Code().push(7).push(0).op(Opcode::DIV).sys(0xD0).op(Opcode::JUMP).u24(CODE_START);
    struct Case {
        const char* name;
        const Code& code;
        std::vector<std::string> options;
        int status;
    };
    const Case cases[] = {
        {"a warning without the option", divides_by_zero, {"--warn"}, 0},
        {"a warning", divides_by_zero, {"--warnings-as-errors"}, 7},
        {"a warning with --warn", divides_by_zero, {"--warn", "--warnings-as-errors"}, 7},
        {"a warning of a class not asked for",
         divides_by_zero,
         {"--warn=files", "--warnings-as-errors"},
         0},
        {"no warning", clean, {"--warnings-as-errors"}, 0},
        {"a warning in a run stopped by its step limit",
         endless_division,
         {"--warnings-as-errors", "--steps", "100"},
         7},
        {"the step limit and no warning asked for",
         endless_division,
         {"--warn=files", "--warnings-as-errors", "--steps", "100"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = run_code(c.code, c.options);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find("with --warnings-as-errors") != std::string::npos, c.status == 7)
            << r.err;
    }
}

TEST(OrvrunTimeout, ANeverEndingProgramStopsAndWritesItsOutputs) {
    // A tight loop (run in batches) and one that waits in delays; each also single
    // stepped under --warn.
    const Code tight = Code().op(Opcode::JUMP).u24(CODE_START);
    const Code delays = Code().push(10).sys(0x87).op(Opcode::JUMP).u24(CODE_START); // Delay(10)
    struct Case {
        const char* name;
        const Code& code;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"a tight loop", tight, {}},
        {"a tight loop, stepped", tight, {"--warn"}},
        {"a loop of delays", delays, {}},
        {"a loop of delays, stepped", delays, {"--warn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        std::vector<std::string> options = c.options;
        options.insert(options.end(),
                       {"--timeout", "0.3", "--dump-state", (out / "state.json").string(),
                        "--screenshot", (out / "screen.png").string()});
        const ProcessResult r = run_code(c.code, options);
        EXPECT_EQ(r.status, 6) << r.err;
        EXPECT_NE(r.err.find("orvrun: wall-clock limit reached"), std::string::npos) << r.err;
        const std::string state = read_text(out / "state.json");
        EXPECT_NE(state.find("\"end\": \"timeout\""), std::string::npos) << state;
        EXPECT_NE(state.find("\"running\": true"), std::string::npos) << state;
        EXPECT_TRUE(std::filesystem::exists(out / "screen.png"));
    }
}

TEST(OrvrunTimeout, RefusesTimesThatAreNoNumberOrZero) {
    for (const char* value : {"0", "x", "-1", "1e3"}) {
        const ProcessResult r = run_code(Code().push(1).op(Opcode::EXIT), {"--timeout", value});
        EXPECT_EQ(r.status, 2) << value << r.err;
    }
    const ProcessResult r =
        run_code(Code().push(1).op(Opcode::EXIT), {"--timeout", "30", "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err; // a program that ends before it is not touched
}

} // namespace
} // namespace orv::test
