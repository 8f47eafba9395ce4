// One exit-status convention for every program: 0 success, 1 failure, 2 usage error,
// said at the end of every --help; orvrun adds the statuses of a program's run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/testing/process.h"

namespace {

using namespace orv::test;

// The executables of the tools that are targets of this build, by name.
std::map<std::string, std::string> tool_paths() {
    std::map<std::string, std::string> paths;
    const std::string all = TOOL_PATHS;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('|', start);
        if (end == std::string::npos) end = all.size();
        const std::string item = all.substr(start, end - start);
        const std::size_t equals = item.find('=');
        if (equals != std::string::npos) paths[item.substr(0, equals)] = item.substr(equals + 1);
        start = end + 1;
    }
    return paths;
}

struct Tool {
    std::string name;
    std::string statuses; // what its --help says about them
};

void PrintTo(const Tool& t, std::ostream* os) { *os << t.name; }

class ExitStatus : public ::testing::TestWithParam<Tool> {
protected:
    // The Qt programs need a display for anything but --help and --version; the
    // others ignore the variable.
    ProcessResult run(const std::string& path, const std::string& argument) const {
        return run_process("/usr/bin/env", {"QT_QPA_PLATFORM=offscreen", path, argument});
    }
};

TEST_P(ExitStatus, HelpSaysItAndAUsageErrorEndsWithTwo) {
    const Tool& t = GetParam();
    const auto paths = tool_paths();
    const auto path = paths.find(t.name);
    if (path == paths.end()) GTEST_SKIP() << t.name << " is not a target of this build";

    const ProcessResult help = run(path->second, "--help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find(t.statuses), std::string::npos) << help.out;

    const ProcessResult usage = run(path->second, "--no-such-option");
    EXPECT_EQ(usage.status, 2) << usage.out << usage.err;
    EXPECT_NE(usage.err, "");
    EXPECT_EQ(usage.out, "");
}

const std::string kShared = "Exit status: 0 success, 1 failure, 2 usage error.";

INSTANTIATE_TEST_SUITE_P(
    Tools, ExitStatus,
    ::testing::Values(Tool{"orvasm", kShared}, Tool{"orvdis", kShared}, Tool{"orvcc", kShared},
                      Tool{"orvdbg", kShared}, Tool{"orvpack", kShared}, Tool{"pelliard", kShared},
                      Tool{"tovelpack", kShared}, Tool{"fontgen", kShared}, Tool{"refgen", kShared},
                      Tool{"skingen", kShared}, Tool{"icongen", kShared},
                      Tool{"orvrun", "Exit status: 0 the program ended (EXIT or EndProgram), 1 "
                                     "failure: a load error or an\noutput file that could not be "
                                     "written, 2 usage error, 3 the step"}),
    [](const auto& info) { return info.param.name; });

} // namespace
