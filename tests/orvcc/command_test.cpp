// The orvcc command: its options, its outputs and its behaviour on errors.
#include <gtest/gtest.h>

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
    const auto r =
        run_process(kCompiler, {(dir / "bad.c").string(), "-o", (dir / "bad.orv").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.c:2:12: error: 'missing' is not declared\n    return missing;\n"
                         "           ^\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_text(dir / "bad.orv"), "old contents");
    const auto s = run_process(kCompiler, {(dir / "bad.c").string(), "-S"});
    EXPECT_EQ(s.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.s"));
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
    ASSERT_EQ(run_process(kCompiler, {source, "-I", include, "-D", "EXTRA=2", "-g"}).status, 0);
    ASSERT_EQ(run_process(kCompiler, {source, "-I", include, "-DEXTRA=2", "-g", "-S"}).status, 0);
    EXPECT_EQ(read_text(dir / "prog.map"), "1 main " + source + "\n");
    const auto assembled =
        run_process(kAssembler, {(dir / "prog.s").string(), "-o", (dir / "again.orv").string()});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    EXPECT_EQ(read_file(dir / "again.orv"), read_file(dir / "prog.orv"));

    const auto run = run_process(
        kRunner, {"--dump-memory", (dir / "m.bin").string(), (dir / "prog.orv").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto memory = read_file(dir / "m.bin");
    EXPECT_EQ(std::string(memory.begin() + TEXT_BUFFER, memory.begin() + TEXT_BUFFER + 2), "42");
}

TEST(OrvccCommand, UsageErrors) {
    EXPECT_EQ(run_process(kCompiler, {}).status, 2);
    EXPECT_EQ(run_process(kCompiler, {"a.c", "--bogus"}).status, 2);
    EXPECT_EQ(run_process(kCompiler, {"/nonexistent/file.c"}).status, 1); // a failure
    EXPECT_EQ(run_process(kCompiler, {"--help"}).status, 0);
}

} // namespace
} // namespace orv::test
