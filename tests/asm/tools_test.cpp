// The command-line tools: output files appear only after success, errors go to
// standard error with their positions, and the two tools round-trip through files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class Tools : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("orv_asm_tools_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    void write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int run(const std::string& tool, const std::string& args) const {
        const std::string command = std::string(ORV_BIN_DIR) + "/" + tool + " " + args + " 2>" +
                                    path("stderr.txt") + " >" + path("stdout.txt");
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

TEST_F(Tools, FailedAssemblyWritesNothingAndKeepsOldOutput) {
    write("bad.s", "PUSH_BYTE 1\nPUSH_BYTE 300\nFROB\n");
    EXPECT_EQ(run("orvasm", path("bad.s") + " -o " + path("new.orv")), 1);
    EXPECT_FALSE(fs::exists(path("new.orv")));
    const std::string errors = read("stderr.txt");
    EXPECT_NE(errors.find(path("bad.s") + ":2:11: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(path("bad.s") + ":3:1: "), std::string::npos) << errors;

    write("old.orv", "previous");
    EXPECT_EQ(run("orvasm", path("bad.s") + " -o " + path("old.orv")), 1);
    EXPECT_EQ(read("old.orv"), "previous");
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(Tools, AssembleDisassembleAssembleThroughFiles) {
    write("prog.s", ".include \"inc.s\"\nstart: PUSH_BYTE VALUE\nJUMP start\nEXIT\n");
    write("inc.s", ".equ VALUE, 42\n");
    ASSERT_EQ(run("orvasm", path("prog.s") + " -o " + path("prog.orv") + " --listing " +
                                path("prog.lst") + " --depfile " + path("prog.d")),
              0)
        << read("stderr.txt");
    EXPECT_NE(read("prog.lst").find("000010  01 2A "), std::string::npos) << read("prog.lst");
    EXPECT_NE(read("prog.d").find(path("inc.s")), std::string::npos) << read("prog.d");
    ASSERT_EQ(run("orvdis", path("prog.orv") + " -o " + path("back.s")), 0) << read("stderr.txt");
    ASSERT_EQ(run("orvasm", path("back.s") + " -o " + path("back.orv")), 0) << read("stderr.txt");
    EXPECT_EQ(read("back.orv"), read("prog.orv"));
    // Without -o the source goes to standard output.
    ASSERT_EQ(run("orvdis", path("prog.orv") + " --listing"), 0);
    EXPECT_NE(read("stdout.txt").find("; 000010: 01 2A"), std::string::npos) << read("stdout.txt");
}

TEST_F(Tools, DisassemblerRejectsNonPrograms) {
    write("short.orv", std::string("ORV\x12", 4) + std::string(11, '\0'));
    EXPECT_EQ(run("orvdis", path("short.orv") + " -o " + path("out.s")), 1);
    EXPECT_FALSE(fs::exists(path("out.s")));
    EXPECT_NE(read("stderr.txt").find("not a Morvane program"), std::string::npos);
    EXPECT_EQ(run("orvdis", path("missing.orv")), 1);
}

} // namespace
