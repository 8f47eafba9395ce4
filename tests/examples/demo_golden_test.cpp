// The demo programs played by orvrun with key scripts: each run must end as
// expected, and its screens at given virtual times must match the committed
// pictures pixel for pixel. Set ORV_UPDATE_GOLDEN=1 to rewrite the pictures from
// the current output (then look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/testing/png_image.h"
#include "lib/testing/process.h"

namespace {

using namespace orv::test;

// A screen to compare: at a virtual time in ms, or at the end of the run.
struct Shot {
    static constexpr uint32_t kAtEnd = UINT32_MAX;
    uint32_t ms;
    std::string golden;
};

// A file below the run's root folder: its bytes, or nothing for no file.
struct RootFile {
    std::string path;
    std::optional<std::vector<uint8_t>> bytes;
};

struct DemoCase {
    std::string name;
    std::string program;            // in bin/examples/
    std::string keys;               // --keys
    std::vector<std::string> extra; // more options
    std::vector<Shot> shots;
    int status;                            // orvrun's exit status
    std::vector<std::string> folders = {}; // made in the root folder before the run
    std::vector<RootFile> before = {};     // written there before the run
    std::vector<RootFile> after = {};      // expected there after it
};

std::ostream& operator<<(std::ostream& out, const DemoCase& c) { return out << c.name; }

constexpr const char* kSnakeGame = "500:Enter 4300:Down 7000:Enter 7500:Esc";

const std::vector<DemoCase>& demo_cases() {
    static const std::vector<DemoCase> cases = {
        {"hello", "hello", "500:A", {}, {{400, "hello"}}, 0},
        // Without a key it waits for one, on the same screen.
        {"hello_waits", "hello", "", {}, {{Shot::kAtEnd, "hello"}}, 4},
        {"showcase",
         "showcase",
         "1000:Enter 2000:Enter 3000:Enter 4000:Enter 5500:Enter 6500:Enter 7500:Enter",
         {},
         {{500, "showcase_lines"},
          {1500, "showcase_boxes"},
          {2500, "showcase_circles"},
          {3500, "showcase_blocks"},
          {5000, "showcase_scrolling"},
          {6000, "showcase_mirrored"},
          {7000, "showcase_end"}},
         0},
        // A and Down held together, the digit 5 pressed meanwhile (the handheld's H);
        // then Esc twice ends it.
        {"keys",
         "keys",
         "300:A+2000 600:Down+2000 900:5 3000:Esc 3200:Esc",
         {},
         {{1000, "keys_held"}, {Shot::kAtEnd, "keys_escape"}},
         0},
        // Esc presses that are not in a row do not end it.
        {"keys_escapes_apart", "keys", "300:Esc 500:A 700:Esc", {"--time", "2"}, {}, 3},
        // The C twin of the showcase draws the same pages.
        {"showcase_c",
         "c/showcase",
         "1000:Enter 2000:Enter 3000:Enter 4000:Enter 5500:Enter 6500:Enter 7500:Enter",
         {},
         {{500, "showcase_lines"},
          {1500, "showcase_boxes"},
          {2500, "showcase_circles"},
          {3500, "showcase_blocks"},
          {5000, "showcase_scrolling"},
          {6000, "showcase_mirrored"},
          {7000, "showcase_end"}},
         0},
        // A game: right along row 8, down at column 30 onto the food (seed 7 puts it
        // at the bottom), into the wall: a new high score, saved. Enter leaves the
        // game's end for the title, which shows it; Esc there ends the program.
        {"snake",
         "snake",
         kSnakeGame,
         {"--seed", "7"},
         {{400, "snake_title"},
          {4500, "snake_turned"},
          {5500, "snake_ate"},
          {6500, "snake_record"},
          {Shot::kAtEnd, "snake_title_best"}},
         0,
         {"snake"},
         {},
         {{"snake/best.dat", std::vector<uint8_t>{1, 0, 0, 0}}}},
        // Without the folder the title says that nothing is saved, and nothing is.
        {"snake_without_folder",
         "snake",
         kSnakeGame,
         {"--seed", "7"},
         {{400, "snake_title_no_folder"}},
         0,
         {},
         {},
         {{"snake/best.dat", std::nullopt}}},
        // A better score from before is shown and kept; Esc in a game returns to
        // the title, and its score would count had it been better.
        {"snake_keeps_better_score",
         "snake",
         "500:Enter 4300:Down 5450:Esc 6000:Esc",
         {"--seed", "7"},
         {{5900, "snake_title_best_12"}},
         0,
         {"snake"},
         {{"snake/best.dat", std::vector<uint8_t>{12, 0, 0, 0}}},
         {{"snake/best.dat", std::vector<uint8_t>{12, 0, 0, 0}}}},
        // Esc in a game after eating: the score of 1 counts.
        {"snake_escape_keeps_score",
         "snake",
         "500:Enter 4300:Down 5450:Esc 6000:Esc",
         {"--seed", "7"},
         {},
         0,
         {"snake"},
         {},
         {{"snake/best.dat", std::vector<uint8_t>{1, 0, 0, 0}}}},
    };
    return cases;
}

class DemoGolden : public ::testing::TestWithParam<DemoCase> {};

TEST_P(DemoGolden, PlaysToTheKnownScreens) {
    const DemoCase& c = GetParam();
    TempDir dir;
    TempDir root;
    for (const std::string& folder : c.folders) std::filesystem::create_directories(root / folder);
    for (const RootFile& file : c.before) write_file(root / file.path, *file.bytes);
    std::vector<std::string> args = {"--root", root.path().string()};
    if (!c.keys.empty()) args.insert(args.end(), {"--keys", c.keys});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    for (const Shot& shot : c.shots) {
        const std::string path = (dir / (shot.golden + ".png")).string();
        if (shot.ms == Shot::kAtEnd)
            args.insert(args.end(), {"--screenshot", path});
        else
            args.insert(args.end(), {"--screenshot-at", std::to_string(shot.ms) + ":" + path});
    }
    args.push_back(std::string(DEMO_DIR) + "/" + c.program + ".orv");

    const ProcessResult r = run_process(ORVRUN, args);
    EXPECT_EQ(r.status, c.status) << r.err;

    for (const RootFile& file : c.after) {
        SCOPED_TRACE(file.path);
        if (file.bytes)
            EXPECT_EQ(read_file(root / file.path), *file.bytes);
        else
            EXPECT_FALSE(std::filesystem::exists(root / file.path));
    }

    const char* update = std::getenv("ORV_UPDATE_GOLDEN");
    for (const Shot& shot : c.shots) {
        SCOPED_TRACE(shot.golden);
        const std::string output = (dir / (shot.golden + ".png")).string();
        const std::string golden = std::string(GOLDEN_DIR) + "/" + shot.golden + ".png";
        if (update && *update == '1' && std::filesystem::exists(output))
            std::filesystem::copy_file(output, golden,
                                       std::filesystem::copy_options::overwrite_existing);
        const auto expected = read_png(golden);
        const auto actual = read_png(output);
        ASSERT_TRUE(expected) << golden;
        ASSERT_TRUE(actual) << output << "\n" << r.err;
        ASSERT_EQ(actual->width, 160u);
        ASSERT_EQ(actual->height, 80u);
        ASSERT_EQ(expected->width, 160u);
        ASSERT_EQ(expected->height, 80u);
        EXPECT_TRUE(actual->rgb == expected->rgb) << describe_difference(*expected, *actual);
    }
}

INSTANTIATE_TEST_SUITE_P(Demos, DemoGolden, ::testing::ValuesIn(demo_cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
