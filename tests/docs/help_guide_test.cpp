// Every option that a tool's --help lists is described on the tool's page of the
// user guide.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "lib/testing/process.h"

namespace {

using namespace orv::test;

struct ToolPage {
    std::string tool;
    std::string page;                     // in docs/guide/
    std::vector<std::string> subcommands; // each with a --help of its own
};

// Lets gtest print a parameter by its tool name in failure messages.
std::ostream& operator<<(std::ostream& out, const ToolPage& t) { return out << t.tool; }

// The executables of the tools that are targets of this build, by name.
std::map<std::string, std::string> tool_paths() {
    // A tool, the guide page that must describe its options, and the subcommands whose own help
    // texts are checked against that same page.
    std::map<std::string, std::string> paths;
    const std::string all = TOOL_PATHS;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('|', start);
        // The last item has no '|' after it, so it runs to the end of the string.
        if (end == std::string::npos) end = all.size();
        const std::string item = all.substr(start, end - start);
        const std::size_t equals = item.find('=');
        if (equals != std::string::npos) paths[item.substr(0, equals)] = item.substr(equals + 1);
        start = end + 1;
    }
    return paths;
}

// The options a help text names: "-o", "--dump-state", "-O0", and the simulator's
// "/S"-style switches, each where a word starts.
std::set<std::string> options_in(const std::string& help) {
    // Group 1 is the start of the text or a space, comma, bracket, parenthesis or quote, so "1-16"
    // and "frame-000001" give nothing; a letter must follow the dashes, so "-1" is no option
    // either; the lookahead does not consume the next character, so in "-h,--help" the comma can
    // still open the next match.
    static const std::regex option(
        R"((^|[\s,\[("])(--?[A-Za-z][A-Za-z0-9-]*|/[A-Z])(?=[^A-Za-z0-9-]|$))");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it)
        found.insert((*it)[2].str());
    return found;
}

// Whether the text holds the option as a whole word: "--steps" is not found in
// "--steps-limit", nor "-o" in "--output".
bool mentions(const std::string& text, const std::string& option) {
    const auto word = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    };
    // Every occurrence is tried, since an early one may sit inside a longer word while a later one
    // stands alone.
    for (std::size_t at = text.find(option); at != std::string::npos;
         at = text.find(option, at + 1)) {
        const bool starts = at == 0 || !word(text[at - 1]);
        const std::size_t after = at + option.size();
        const bool ends =
            after == text.size() || !word(text[after]) || (option[0] == '/' && text[after] != '_');
        if (starts && ends) return true;
    }
    return false;
}

TEST(HelpOptions, AreFoundAsWholeWords) {
    const std::set<std::string> found =
        options_in("Usage: x [/S<n>] [OPTIONS]\n  -o FILE  the output\n  --dump-state FILE\n"
                   "  -h,--help  text with frame-000001.png, 1-16 and -1 none\n  -O0\n");
    EXPECT_EQ(found, (std::set<std::string>{"/S", "-o", "--dump-state", "-h", "--help", "-O0"}));
    EXPECT_TRUE(mentions("give `--steps N` to stop", "--steps"));
    EXPECT_FALSE(mentions("give --steps-limit", "--steps"));
    EXPECT_FALSE(mentions("the --output file", "-o"));
    EXPECT_TRUE(mentions("`-o FILE`", "-o"));
    EXPECT_TRUE(mentions("`/S<n>` stops", "/S"));
}

class GuideDescribes : public ::testing::TestWithParam<ToolPage> {};

TEST_P(GuideDescribes, EveryOptionOfHelp) {
    const ToolPage& t = GetParam();
    const auto paths = tool_paths();
    const auto path = paths.find(t.tool);
    // A tool that this build does not make is skipped rather than failed.
    if (path == paths.end()) GTEST_SKIP() << t.tool << " is not a target of this build";

    const std::string page = read_text(std::string(GUIDE_DIR) + "/" + t.page);
    ASSERT_FALSE(page.empty()) << t.page;
    // The tool's own help comes first, then "<sub> --help" for each subcommand, all checked
    // against the one page.
    std::vector<std::vector<std::string>> invocations = {{"--help"}};
    for (const std::string& sub : t.subcommands) invocations.push_back({sub, "--help"});
    for (const auto& args : invocations) {
        const ProcessResult r = run_process(path->second, args);
        // Each help run must exit 0; stderr is shown when it does not.
        ASSERT_EQ(r.status, 0) << path->second << " " << args[0] << "\n" << r.err;
        const std::set<std::string> options = options_in(r.out);
        EXPECT_GE(options.size(), 2u) << r.out; // at least --help and one more
        for (const std::string& option : options)
            EXPECT_TRUE(mentions(page, option))
                << t.page << " does not describe " << t.tool << " " << option;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, GuideDescribes,
    ::testing::Values(ToolPage{"orvrun", "runner.md", {}}, ToolPage{"orvasm", "assembler.md", {}},
                      ToolPage{"orvdis", "assembler.md", {}},
                      ToolPage{"orvpack", "packs.md", {"build", "create", "list", "extract"}},
                      ToolPage{"orvdbg", "debugger.md", {}}, ToolPage{"orvcc", "compiler.md", {}},
                      ToolPage{"pelliard", "simulator.md", {}},
                      ToolPage{"tovelpack", "packs.md", {}}, ToolPage{"orvweb", "web.md", {}}),
    [](const auto& info) { return info.param.tool; });

} // namespace
