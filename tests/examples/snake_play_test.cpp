// Three minutes of random play of the snake game: it keeps running, never trips a
// machine warning (stack overflow or underflow, division by zero, ...), and keeps
// the best score in its file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "lib/testing/process.h"

namespace {

using namespace orv::test;

// Arrow keys and Enter (which starts a game and leaves a finished one) at random
// moments; no Esc, which would end the program on the title screen.
std::string random_key_script(uint32_t seed, uint32_t until_ms) {
    static const char* const keys[] = {"Up", "Left", "Down", "Right", "Enter"};
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    std::ostringstream script;
    for (uint32_t ms = 300; ms < until_ms; ms += 150 + next() % 400)
        script << ms << ':' << keys[next() % 5] << ' ';
    return script.str();
}

TEST(SnakePlay, RandomPlayNeitherEndsNorTripsAWarning) {
    TempDir root;
    std::filesystem::create_directories(root / "snake");
    const ProcessResult r =
        run_process(ORVRUN, {"--warn", "--root", root.path().string(), "--seed", "3", "--time",
                             "180", "--keys", random_key_script(1, 180'000), "--dump-state", "-",
                             std::string(DEMO_DIR) + "/snake.orv"});
    // Still running at the time limit, or waiting for a key after the last one.
    EXPECT_TRUE(r.status == 3 || r.status == 4) << r.err;
    EXPECT_NE(r.out.find("\"running\": true"), std::string::npos) << r.out;

    // The only warning: the score file does not exist yet when the game starts.
    std::istringstream lines(r.err);
    int warnings = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("warning") == std::string::npos) continue;
        ++warnings;
        EXPECT_NE(line.find("FileOpen"), std::string::npos) << line;
    }
    EXPECT_EQ(warnings, 1) << r.err;

    const std::vector<uint8_t> best = read_file(root / "snake" / "best.dat");
    ASSERT_EQ(best.size(), 4u);
    const uint32_t score = best[0] | best[1] << 8 | best[2] << 16 | uint32_t(best[3]) << 24;
    EXPECT_GE(score, 1u);
    EXPECT_LE(score, 608u); // the cells of the field
}

} // namespace
