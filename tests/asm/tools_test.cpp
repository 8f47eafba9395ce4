// The command-line tools: output files appear only after success, errors go to
// standard error with their positions, and the two tools round-trip through files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/debuginfo/debug_info.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder in the system temporary directory, and the built tools run as
// shell commands whose standard output and standard error land in files in that folder.
class Tools : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the run's random seed and the test's name; a parameterized test's
        // name holds a '/', which create_directories turns into a nested folder.
        dir_ =
            fs::temp_directory_path() /
            ("orv_asm_tools_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first means a folder left by an earlier run with the same seed and name starts
        // empty.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    void write(const std::string& name, const std::string& content) const {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before any tool reads it.
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string read(const std::string& name) const {
        // The file is read as raw bytes; a file that does not exist reads as an empty string,
        // because nothing can be copied from an unopened buffer.
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int run(const std::string& tool, const std::string& args) const {
        // Both redirections overwrite their files, so stderr.txt and stdout.txt hold only the last
        // command's output.
        const std::string command = std::string(ORV_BIN_DIR) + "/" + tool + " " + args + " 2>" +
                                    path("stderr.txt") + " >" + path("stdout.txt");
        const int status = std::system(command.c_str());
        // std::system returns a wait status; a tool killed by a signal gives -1, which matches no
        // expected status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

TEST_F(Tools, FailedAssemblyWritesNothingAndKeepsOldOutput) {
    write("bad.s", "PUSH_BYTE 1\nPUSH_BYTE 300\nFROB\n");
    EXPECT_EQ(run("orvasm", path("bad.s") + " -o " + path("new.orv")), 1);
    EXPECT_FALSE(fs::exists(path("new.orv")));
    const std::string errors = read("stderr.txt");
    EXPECT_NE(errors.find(path("bad.s") + ":2:11: error: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(path("bad.s") + ":3:1: error: unknown instruction"), std::string::npos)
        << errors;

    // The tool reports errors through a temporary file, so an existing output must survive a
    // failed run, and the loop below checks that no .tmp file is left behind.
    write("old.orv", "previous");
    EXPECT_EQ(run("orvasm", path("bad.s") + " -o " + path("old.orv")), 1);
    EXPECT_EQ(read("old.orv"), "previous");
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(Tools, AssembleDisassembleAssembleThroughFiles) {
    write("prog.s", ".include \"inc.s\"\nstart: PUSH_BYTE VALUE\nJUMP start\nEXIT\n");
    write("inc.s", ".equ VALUE, 42\n");
    ASSERT_EQ(run("orvasm", path("prog.s") + " -o " + path("prog.orv") + " --listing " +
                                path("prog.lst") + " --depfile " + path("prog.d")),
              0)
        << read("stderr.txt");
    // Code starts at offset 0x10, after the 16-byte header; PUSH_BYTE is 01 and VALUE, 42, is 2A,
    // so the .equ from the included file was applied.
    EXPECT_NE(read("prog.lst").find("000010  01 2A "), std::string::npos) << read("prog.lst");
    EXPECT_NE(read("prog.d").find(path("inc.s")), std::string::npos) << read("prog.d");
    ASSERT_EQ(run("orvdis", path("prog.orv") + " -o " + path("back.s")), 0) << read("stderr.txt");
    ASSERT_EQ(run("orvasm", path("back.s") + " -o " + path("back.orv")), 0) << read("stderr.txt");
    // The assembled disassembly must equal the first program byte for byte.
    EXPECT_EQ(read("back.orv"), read("prog.orv"));
    // Without -o the source goes to standard output.
    ASSERT_EQ(run("orvdis", path("prog.orv") + " --listing"), 0);
    EXPECT_NE(read("stdout.txt").find("; 000010: 01 2A"), std::string::npos) << read("stdout.txt");
}

TEST_F(Tools, DebugInformationGoesBesideTheProgramWithG) {
    fs::create_directories(path("src"));
    fs::create_directories(path("out"));
    write("src/prog.s", ".include \"inc.s\"\nstart: PUSH_BYTE VALUE\nJUMP start\n");
    write("src/inc.s", ".equ VALUE, 42\nNOP\n");
    ASSERT_EQ(run("orvasm", path("src/prog.s") + " -o " + path("out/prog.orv")), 0)
        << read("stderr.txt");
    EXPECT_FALSE(fs::exists(path("out/prog.dbg")));
    const std::string without_g = read("out/prog.orv");
    // Adding -g must leave the program bytes unchanged; the debug file takes the output's name
    // with .dbg and sits beside it.
    ASSERT_EQ(run("orvasm", "-g " + path("src/prog.s") + " -o " + path("out/prog.orv")), 0)
        << read("stderr.txt");
    EXPECT_EQ(read("out/prog.orv"), without_g);

    std::string error;
    const auto info = orv::debuginfo::read_json(read("out/prog.dbg"), error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->producer, "orvasm 0.1.0");
    EXPECT_EQ(info->program, "prog.orv");
    EXPECT_EQ(info->program_hash, orv::debuginfo::program_hash(without_g));
    ASSERT_EQ(info->sources.size(), 2u);
    // The stored source paths are relative to the out folder, where the .dbg file is, while the
    // absolute paths are kept as well.
    EXPECT_EQ(info->sources[0].path, "../src/prog.s");
    EXPECT_EQ(info->sources[0].absolute, path("src/prog.s"));
    EXPECT_EQ(info->sources[1].path, "../src/inc.s");
    ASSERT_EQ(info->lines.size(), 3u); // NOP (inc.s:2), PUSH_BYTE, JUMP
    EXPECT_EQ(info->lines[0].source, 1);
    EXPECT_EQ(info->lines[2].line, 3u);
    ASSERT_EQ(info->symbols.size(), 1u);
    EXPECT_EQ(info->symbols[0].name, "start");
    // inc.s's NOP comes first, at offset 16, so start falls at 17; the .equ adds no line entry.
    EXPECT_EQ(info->symbols[0].address, 17u);

    // A failed assembly writes no debug information either.
    write("bad.s", "FROB\n");
    // Without -o the outputs go beside the source, so a debug file would have been bad.dbg in this
    // folder.
    EXPECT_EQ(run("orvasm", "-g " + path("bad.s")), 1);
    EXPECT_FALSE(fs::exists(path("bad.dbg")));
}

TEST_F(Tools, DisassemblerRejectsNonPrograms) {
    // The file is 15 bytes, one byte short of the 16-byte header, even though its first four bytes
    // match.
    write("short.orv", std::string("ORV\x12", 4) + std::string(11, '\0'));
    EXPECT_EQ(run("orvdis", path("short.orv") + " -o " + path("out.s")), 1);
    EXPECT_FALSE(fs::exists(path("out.s")));
    EXPECT_NE(read("stderr.txt").find("not a Morvane program"), std::string::npos);
    EXPECT_EQ(run("orvdis", path("missing.orv")), 1);
}

// Options of both tools: every name keeps its meaning, usage errors end with 2.
struct OptionCase {
    const char* tool;
    // Every {dir} in args, out and err is replaced by expand before use.
    const char* args; // {dir} stands for the test's folder
    int status;
    // An empty string always matches, because find("") returns 0.
    const char* out; // a part of standard output, or ""
    const char* err; // a part of standard error, or ""
};

// gtest uses this to name a failing case by its command line rather than by its raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.tool << " " << c.args; }

class ToolOptions : public Tools, public ::testing::WithParamInterface<OptionCase> {
protected:
    std::string expand(std::string text) const {
        // 5 is the length of "{dir}"; each search starts again from the beginning until none is
        // left.
        for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
            text.replace(at, 5, dir_.string());
        return text;
    }
};

TEST_P(ToolOptions, ExitStatusAndOutput) {
    const OptionCase& c = GetParam();
    write("prog.s", ".include \"defs.inc\"\nPUSH_BYTE VALUE\n");
    fs::create_directories(path("inc"));
    write("inc/defs.inc", ".equ VALUE, 7\n");
    // The program is the header followed by PUSH_BYTE 7, so orvdis --listing shows "; 000010: 01
    // 07".
    write("prog.orv", std::string("ORV\x12", 4) + std::string(12, '\0') + "\x01\x07");
    EXPECT_EQ(run(c.tool, expand(c.args)), c.status) << read("stderr.txt");
    EXPECT_NE(read("stdout.txt").find(expand(c.out)), std::string::npos) << read("stdout.txt");
    EXPECT_NE(read("stderr.txt").find(expand(c.err)), std::string::npos) << read("stderr.txt");
}

// Usage errors exit with 2, failed reads or writes with 1, and help, version and successful runs
// with 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolOptions,
    ::testing::Values(
        OptionCase{"orvasm", "--help", 0, "-I DIR", ""},
        OptionCase{"orvasm", "-h", 0, "--depfile FILE", ""},
        OptionCase{"orvasm", "--version", 0, "orvasm 0.1.0", ""},
        OptionCase{"orvasm", "", 2, "", "SOURCE.s is required"},
        OptionCase{"orvasm", "{dir}/prog.s --frob", 2, "", "--frob"},
        OptionCase{"orvasm", "{dir}/prog.s {dir}/other.s", 2, "", "other.s"},
        OptionCase{"orvasm", "{dir}/prog.s -o", 2, "", "-o"},
        OptionCase{"orvasm", "{dir}/prog.s", 1, "", "cannot read include file 'defs.inc'"},
        OptionCase{"orvasm", "-I {dir}/inc {dir}/prog.s -o {dir}/none/p.orv", 1, "",
                   "orvasm: {dir}/none/p.orv: cannot create a temporary file: No such file or "
                   "directory"},
        // -I before the source, joined to its value, repeated; -o anywhere.
        OptionCase{"orvasm", "-I {dir}/inc {dir}/prog.s", 0, "", ""},
        OptionCase{"orvasm", "-I{dir}/inc -o {dir}/out.orv {dir}/prog.s", 0, "", ""},
        OptionCase{"orvasm", "{dir}/prog.s -I {dir}/none -I {dir}/inc --listing {dir}/p.lst", 0, "",
                   ""},
        OptionCase{"orvdis", "--help", 0, "--listing", ""},
        OptionCase{"orvdis", "--version", 0, "orvdis 0.1.0", ""},
        OptionCase{"orvdis", "", 2, "", "PROGRAM.orv is required"},
        OptionCase{"orvdis", "{dir}/prog.orv {dir}/prog.orv", 2, "", "not expected"},
        OptionCase{"orvdis", "--listing {dir}/prog.orv", 0, "; 000010: 01 07", ""},
        OptionCase{"orvdis", "{dir}/prog.orv -o", 2, "", "-o"},
        OptionCase{"orvdis", "{dir}/prog.orv -o {dir}/none/p.s", 1, "",
                   "orvdis: {dir}/none/p.s: cannot create a temporary file: No such file or "
                   "directory"}));

TEST_F(Tools, IncludeFolderOptionsAreSearchedInOrder) {
    write("prog.s", ".include \"defs.inc\"\nPUSH_BYTE VALUE\n");
    fs::create_directories(path("a"));
    fs::create_directories(path("b"));
    write("a/defs.inc", ".equ VALUE, 1\n");
    write("b/defs.inc", ".equ VALUE, 2\n");
    // b is given before a, so b's defs.inc is found first and VALUE is 2; the default output
    // prog.orv is written beside the source, and after the header it holds PUSH_BYTE 2, that is 01
    // 02.
    ASSERT_EQ(run("orvasm", "-I " + path("b") + " -I" + path("a") + " " + path("prog.s")), 0)
        << read("stderr.txt");
    EXPECT_EQ(read("prog.orv").substr(16), std::string("\x01\x02", 2));
}

} // namespace
