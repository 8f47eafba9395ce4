// The command line of fontgen: option names, their checks and exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// One fontgen run: its arguments, the expected exit status, and text that must appear in stdout,
// stderr and the folder; an empty out or err matches any output, since find("") returns 0.
struct OptionCase {
    const char* args; // {dir} stands for a fresh folder of the test
    int status;
    const char* out;     // a part of standard output, or ""
    const char* err;     // a part of standard error, or ""
    const char* written; // a file in {dir} that must exist afterwards, or ""
};

// Makes gtest name a failing case by its command line.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << "fontgen " << c.args; }

class FontgenOptions : public ::testing::TestWithParam<OptionCase> {
protected:
    void SetUp() override {
        // The folder's name joins the expected status and a hash of the arguments, so that cases
        // normally get separate folders; removing it first clears what an earlier run left behind.
        dir_ = fs::temp_directory_path() /
               ("orv_fontgen_options_" + std::to_string(GetParam().status) + "_" +
                std::to_string(std::hash<std::string>{}(GetParam().args)));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string expand(std::string text) const {
        // Each pass searches from the start again and replaces one placeholder until none is left;
        // 5 is the length of both "{dir}" and "{src}".
        for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
            text.replace(at, 5, dir_.string());
        for (size_t at; (at = text.find("{src}")) != std::string::npos;)
            text.replace(at, 5, ORV_SOURCE_DIR);
        return text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

TEST_P(FontgenOptions, ExitStatusAndOutput) {
    const OptionCase& c = GetParam();
    // Runs through the shell so that both streams are redirected into files in the folder, which
    // read() then loads.
    const std::string command = std::string(ORV_BIN_DIR) + "/fontgen " + expand(c.args) + " 2>" +
                                (dir_ / "stderr.txt").string() + " >" +
                                (dir_ / "stdout.txt").string();
    const int status = std::system(command.c_str());
    // std::system returns a wait status; WIFEXITED rejects a run ended by a signal before
    // WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status) << read("stderr.txt");
    EXPECT_NE(read("stdout.txt").find(c.out), std::string::npos) << read("stdout.txt");
    EXPECT_NE(read("stderr.txt").find(c.err), std::string::npos) << read("stderr.txt");
    // An empty name means the case has no written file to check.
    if (*c.written) {
        EXPECT_TRUE(fs::exists(dir_ / c.written)) << c.written;
    }
}

// Status 2 is expected for bad command lines (unknown option, missing value, scale outside 1 to 8,
// --proof without a source), 1 for files that cannot be read, and 0 for help, version and a
// written proof.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontgenOptions,
    ::testing::Values(
        OptionCase{"--help", 0, "--small-half FONT", "", ""},
        OptionCase{"-h", 0, "--scale", "", ""}, OptionCase{"--version", 0, "fontgen 0.1.0", "", ""},
        OptionCase{"", 2, "", "give --out, --proof or both", ""},
        OptionCase{"--frob x", 2, "", "--frob", ""}, OptionCase{"--out", 2, "", "--out", ""},
        OptionCase{"--proof {dir}/p.png --font {src}/assets/mrvsim.dat --scale 0", 2, "",
                   "not in range 1 to 8", ""},
        OptionCase{"--proof {dir}/p.png --font {src}/assets/mrvsim.dat --scale 9", 2, "",
                   "not in range 1 to 8", ""},
        OptionCase{"--proof {dir}/p.png --font {src}/assets/mrvsim.dat --scale two", 2, "",
                   "--scale", ""},
        OptionCase{"--proof {dir}/p.png", 2, "", "--proof needs --font or --out", ""},
        OptionCase{"--proof {dir}/p.png --font {dir}/missing.dat", 1, "", "cannot open", ""},
        OptionCase{"--proof {dir}/p.png --font {src}/assets/mrvsim.dat --scale 1", 0, "wrote", "",
                   "p.png"},
        OptionCase{"--out {dir}/f.dat --small-half {dir}/none.pcf", 1, "", "none.pcf", ""}));

} // namespace
