// Golden screenshots: each scene program runs in orvrun, and its screenshot must
// match the committed PNG pixel for pixel. Set ORV_UPDATE_GOLDEN=1 to rewrite the
// committed pictures from the current output (then look at them before committing).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/testing/png_image.h"

namespace {

using orv::test::describe_difference;
using orv::test::read_png;

// Runs a scene and returns the path of its screenshot. The picture is named after the
// running test as well, so tests that ctest runs side by side never share a file.
std::string run_scene(const std::string& scene, unsigned scale) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : tag)
        if (c == '/') c = '_';
    const std::string output =
        std::string(OUTPUT_DIR) + "/" + scene + "_x" + std::to_string(scale) + "_" + tag + ".png";
    std::filesystem::remove(output);
    const std::string command = std::string("\"") + ORVRUN + "\" \"" + SCENE_DIR + "/" + scene +
                                ".orv\" --scale " + std::to_string(scale) + " --screenshot \"" +
                                output + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return output;
}

class GoldenScene : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenScene, ScreenshotMatches) {
    const std::string scene = GetParam();
    const std::string golden_path = std::string(GOLDEN_DIR) + "/" + scene + ".png";
    const std::string output = run_scene(scene, 1);
    if (const char* update = std::getenv("ORV_UPDATE_GOLDEN"); update && *update == '1')
        std::filesystem::copy_file(output, golden_path,
                                   std::filesystem::copy_options::overwrite_existing);

    const auto golden = read_png(golden_path);
    const auto actual = read_png(output);
    ASSERT_TRUE(golden) << golden_path;
    ASSERT_TRUE(actual) << output;
    ASSERT_EQ(actual->width, 160u);
    ASSERT_EQ(actual->height, 80u);
    ASSERT_EQ(golden->width, 160u);
    ASSERT_EQ(golden->height, 80u);
    EXPECT_TRUE(actual->rgb == golden->rgb) << describe_difference(*golden, *actual);
}

TEST_P(GoldenScene, ScaledScreenshotEnlargesEachPixel) {
    const std::string scene = GetParam();
    const auto golden = read_png(std::string(GOLDEN_DIR) + "/" + scene + ".png");
    const auto scaled = read_png(run_scene(scene, 3));
    ASSERT_TRUE(golden && scaled);
    ASSERT_EQ(scaled->width, 480u);
    ASSERT_EQ(scaled->height, 240u);
    for (unsigned y = 0; y < scaled->height; ++y)
        for (unsigned x = 0; x < scaled->width; ++x)
            for (unsigned c = 0; c < 3; ++c)
                ASSERT_EQ(scaled->rgb[(y * scaled->width + x) * 3 + c],
                          golden->rgb[((y / 3) * golden->width + x / 3) * 3 + c])
                    << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenScene, ::testing::Values("shapes", "blocks", "graphics"));

TEST(Screenshot, ColoursAreBlackOnTheLcdGreen) {
    const auto golden = read_png(run_scene("shapes", 1));
    ASSERT_TRUE(golden);
    // (0, 0) is in column 0, which shape drawing never touches; (1, 0) is on the frame.
    const uint8_t* background = &golden->rgb[0];
    const uint8_t* lit = &golden->rgb[3];
    EXPECT_EQ(std::vector<uint8_t>(background, background + 3), (std::vector<uint8_t>{0, 192, 0}));
    EXPECT_EQ(std::vector<uint8_t>(lit, lit + 3), (std::vector<uint8_t>{0, 0, 0}));
}

} // namespace
