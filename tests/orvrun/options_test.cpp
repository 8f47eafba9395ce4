// The runner's command line as CLI11 reads it: numbers keep their old forms, times
// and timed screenshots parse exactly, repeated options keep their last value.
#include <gtest/gtest.h>

#include "apps/orvrun/options.h"

namespace orv::run {
namespace {

// Puts a program name in front as argv[0], so parse_options sees a real command line. It also
// captures what CLI11 prints (help text, errors) so the test log stays quiet. Only the returned
// outcome and the filled options are checked.
ParseOutcome parse(std::vector<std::string> args, Options& options) {
    args.insert(args.begin(), "orvrun");
    std::vector<char*> argv;
    // The pointers point into the strings held by args, so args must outlive argv; both live until
    // the return.
    for (std::string& arg : args) argv.push_back(arg.data());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const ParseOutcome outcome = parse_options(static_cast<int>(argv.size()), argv.data(), options);
    // The captured text is fetched and dropped, which ends each capture; stdout is released before
    // stderr, in the reverse order of the start.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return outcome;
}

// parse_seconds gives whole microseconds, e.g. "2.5" gives 2,500,000. At most six decimals are
// taken, so "1.2345678" fails. A digit is needed on both sides of a point. 1,000,000,000 seconds
// is the largest value. Signs, exponents and empty text are refused.
TEST(OrvrunOptions, SecondsAreExactDecimals) {
    const std::vector<std::pair<std::string, std::optional<uint64_t>>> cases = {
        {"2", 2'000'000},
        {"2.5", 2'500'000},
        {"0.000001", 1},
        {"0", 0},
        {"1000000000", 1'000'000'000'000'000},
        {"1.2345678", {}},
        {"1.", {}},
        {".5", {}},
        {"-1", {}},
        {"1e3", {}},
        {"1000000001", {}},
        {"", {}},
    };
    // An empty optional means the text was refused.
    for (const auto& [text, us] : cases) EXPECT_EQ(parse_seconds(text), us) << text;
}

// Everything after the first colon is the path, colons included. The time before it is plain
// decimal milliseconds, and time and path must both be non-empty.
TEST(OrvrunOptions, TimedScreenshotsSplitAtTheFirstColon) {
    const auto shot = parse_timed_screenshot("1500:out/a:b.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->ms, 1500u);
    EXPECT_EQ(shot->path, "out/a:b.png");
    for (const char* bad : {"1500", ":a.png", "1500:", "x:a.png", "-1:a.png", "0x10:a.png"})
        EXPECT_FALSE(parse_timed_screenshot(bad)) << bad;
}

// The parse must still return Run although the first --steps is written "0x100", because only the
// last --steps counts.
TEST(OrvrunOptions, ValuesKeepTheirMeaning) {
    Options options;
    ASSERT_EQ(parse({"--steps", "0x100", "--seed", "010", "--steps", "12", "--time", "0.25",
                     "--screenshot-at", "20:b.png", "--screenshot-at", "10:a.png", "--dump-state",
                     "-", "--frames-every", "3", "p.orv"},
                    options),
              ParseOutcome::Run);
    EXPECT_EQ(options.max_steps, 12u); // the last --steps
    EXPECT_EQ(options.seed, 10u);      // a leading 0 is still decimal
    EXPECT_EQ(options.time_limit_us, 250'000u);
    // Screenshots keep command-line order, not time order: the 10 ms one, given second, sits at
    // index 1.
    ASSERT_EQ(options.screenshots_at.size(), 2u);
    EXPECT_EQ(options.screenshots_at[1].path, "a.png");
    EXPECT_EQ(options.dump_state, "-");
    EXPECT_EQ(options.frames_every, 3u);
    EXPECT_EQ(options.program, "p.orv");

    // Refused: a zero --frames-every, --scale 17, a negative step count, two programs, and no
    // program at all.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--frames-every", "0", "p.orv"},
                                               {"--scale", "17", "p.orv"},
                                               {"--steps", "-1", "p.orv"},
                                               {"a.orv", "b.orv"},
                                               {"--quiet"}}) {
        Options ignored;
        EXPECT_EQ(parse(bad, ignored), ParseOutcome::ExitUsage) << bad[0];
    }
    Options ignored;
    // --help needs no program and gives ExitSuccess, not a usage error.
    EXPECT_EQ(parse({"--help"}, ignored), ParseOutcome::ExitSuccess);
}

} // namespace
} // namespace orv::run
