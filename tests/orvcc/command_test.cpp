// The orvcc command: its options, its outputs and its behaviour on errors.
#include <gtest/gtest.h>

#include "lib/debuginfo/debug_info.h"
#include "lib/testing/process.h"
#include "vm/memory_map.h"

namespace orv::test {
namespace {

const std::string kCompiler = std::string(ORV_BIN_DIR) + "/orvcc";
const std::string kAssembler = std::string(ORV_BIN_DIR) + "/orvasm";
const std::string kRunner = std::string(ORV_BIN_DIR) + "/orvrun";

void write_text(const std::filesystem::path& path, const std::string& text) {
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(OrvccCommand, AnErrorWritesNothingAndKeepsAnExistingOutput) {
    TempDir dir;
    write_text(dir / "bad.c", "int main() {\n    return missing;\n}\n");
    write_text(dir / "bad.orv", "old contents");
    // Status 1 marks a compile error. The message gives file:line:column, then the source line,
    // then a caret under that column. Here 2:12 is where `missing` starts: four spaces plus
    // "return " fill columns 1 to 11, so the caret line holds eleven spaces before the ^.
    const auto r =
        run_process(kCompiler, {(dir / "bad.c").string(), "-o", (dir / "bad.orv").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.c:2:12: error: 'missing' is not declared\n    return missing;\n"
                         "           ^\n"),
              std::string::npos)
        << r.err;
    // The failed compile must leave the existing output byte for byte, so an output is only
    // replaced when compiling succeeds.
    EXPECT_EQ(read_text(dir / "bad.orv"), "old contents");
    // With -S and no -o the assembly is named after the source (bad.s beside bad.c). An error must
    // not create it.
    const auto s = run_process(kCompiler, {(dir / "bad.c").string(), "-S"});
    EXPECT_EQ(s.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.s"));
}

// morvane.h ships beside the tools: a program in any folder includes it without -I,
// and a folder named with -I comes first.
TEST(OrvccCommand, FindsMorvaneHWithoutIncludeFolders) {
    TempDir dir;
    write_text(dir / "key.c", "#include <morvane.h>\nint main() { return KEY_ESC; }\n");
    write_text(dir / "27.c", "int main() { return 27; }\n");
    write_text(dir / "5.c", "int main() { return 5; }\n");
    std::filesystem::create_directory(dir / "own");
    write_text(dir / "own" / "morvane.h", "#define KEY_ESC 5\n");
    // Each compile here must succeed; a failure shows the compiler's standard error.
    const auto compile = [&](std::vector<std::string> arguments) {
        const auto r = run_process(kCompiler, arguments);
        EXPECT_EQ(r.status, 0) << r.err;
    };
    compile({(dir / "key.c").string(), "-o", (dir / "shipped.orv").string()});
    compile(
        {(dir / "key.c").string(), "-I", (dir / "own").string(), "-o", (dir / "own.orv").string()});
    // Without -o the program is named after the source, so 27.c becomes 27.orv in the same folder.
    compile({(dir / "27.c").string()});
    compile({(dir / "5.c").string()});
    // Matching bytes show that the shipped header gives KEY_ESC the value 27. With -I own,
    // own/morvane.h defines it as 5 and wins over the shipped one.
    EXPECT_EQ(read_file(dir / "shipped.orv"), read_file(dir / "27.orv"));
    EXPECT_EQ(read_file(dir / "own.orv"), read_file(dir / "5.orv"));
}

TEST(OrvccCommand, AssemblyOutputDefinesIncludesAndTheMap) {
    TempDir dir;
    std::filesystem::create_directory(dir / "inc");
    write_text(dir / "inc" / "values.h", "#define BASE 40\n");
    write_text(dir / "prog.c", "#include \"values.h\"\n"
                               "int main() {\n"
                               "    PrintFormatted(\"%d\", BASE + EXTRA);\n"
                               "    return 0;\n"
                               "}\n");
    const std::string source = (dir / "prog.c").string();
    const std::string include = (dir / "inc").string();
    // -D is accepted both as a separate argument and joined as -DEXTRA=2. Both runs must define
    // EXTRA the same way, because prog.s from the second is later compared with prog.orv from the
    // first.
    ASSERT_EQ(run_process(kCompiler, {source, "-I", include, "-D", "EXTRA=2", "-g"}).status, 0);
    ASSERT_EQ(run_process(kCompiler, {source, "-I", include, "-DEXTRA=2", "-g", "-S"}).status, 0);
    // Under -g the map written beside the source holds this single line, with the source path
    // exactly as it was passed.
    EXPECT_EQ(read_text(dir / "prog.map"), "1 main " + source + "\n");
    const auto assembled =
        run_process(kAssembler, {(dir / "prog.s").string(), "-o", (dir / "again.orv").string()});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    // Assembling the -S output must reproduce the directly compiled program byte for byte.
    EXPECT_EQ(read_file(dir / "again.orv"), read_file(dir / "prog.orv"));

    // BASE 40 plus EXTRA 2 gives 42. After the run, the dumped memory holds the formatted text at
    // TEXT_BUFFER as the two characters "42".
    const auto run = run_process(
        kRunner, {"--dump-memory", (dir / "m.bin").string(), (dir / "prog.orv").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto memory = read_file(dir / "m.bin");
    EXPECT_EQ(std::string(memory.begin() + TEXT_BUFFER, memory.begin() + TEXT_BUFFER + 2), "42");
}

TEST(OrvccCommand, DebugInformationBesideTheProgram) {
    TempDir dir;
    std::filesystem::create_directory(dir / "src");
    std::filesystem::create_directory(dir / "out");
    write_text(dir / "src" / "prog.c", "int twice(int x) {\n    return 2 * x;\n}\n"
                                       "int main() {\n    return twice(21);\n}\n");
    const std::string source = (dir / "src" / "prog.c").string();
    const auto g =
        run_process(kCompiler, {"-g", source, "-o", (dir / "out" / "prog.orv").string()});
    ASSERT_EQ(g.status, 0) << g.err;
    std::string error;
    // -g writes prog.dbg beside the output in out/, not beside the source in src/.
    const auto info = debuginfo::load((dir / "out" / "prog.dbg").string(), error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->producer, "orvcc 0.1.0");
    EXPECT_EQ(info->program, "prog.orv");
    const std::vector<uint8_t> program = read_file(dir / "out" / "prog.orv");
    // The stored hash must equal program_hash over the program's bytes, which ties this debug
    // information to this exact prog.orv.
    EXPECT_EQ(info->program_hash,
              debuginfo::program_hash(
                  std::string_view(reinterpret_cast<const char*>(program.data()), program.size())));
    ASSERT_EQ(info->sources.size(), 1u);
    // The stored path is relative to the debug file's folder (out/ to ../src/prog.c), and the
    // absolute path is kept as well. source_file resolves source 0 from the .dbg file's location
    // back to the absolute path.
    EXPECT_EQ(info->sources[0].path, "../src/prog.c");
    EXPECT_EQ(info->sources[0].absolute, source);
    EXPECT_EQ(debuginfo::source_file(*info, 0, (dir / "out" / "prog.dbg").string()), source);
    ASSERT_NE(info->find_function("twice"), nullptr);
    EXPECT_EQ(info->find_function("twice")->line, 1u);

    // -S -g writes the map but no debug information; without -g there is none either.
    const auto s =
        run_process(kCompiler, {"-S", "-g", source, "-o", (dir / "out" / "asm.s").string()});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "asm.map"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "asm.dbg"));
    const auto plain = run_process(kCompiler, {source, "-o", (dir / "out" / "plain.orv").string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "plain.dbg"));
}

TEST(OrvccCommand, UsageErrors) {
    // Status 2 marks usage mistakes: no arguments, or an unknown option.
    EXPECT_EQ(run_process(kCompiler, {}).status, 2);
    EXPECT_EQ(run_process(kCompiler, {"a.c", "--bogus"}).status, 2);
    // Status 1 marks a compile failure such as an unreadable source; --help ends with 0.
    EXPECT_EQ(run_process(kCompiler, {"/nonexistent/file.c"}).status, 1); // a failure
    EXPECT_EQ(run_process(kCompiler, {"--help"}).status, 0);
}

} // namespace
} // namespace orv::test
