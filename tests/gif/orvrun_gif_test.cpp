// orvrun --gif run as a process on a test program and the bounce example: the animation's frames
// are the runner's own pictures at the same virtual times, its delays add up to the run's time,
// --gif-scale enlarges it, and a file that cannot be written ends the run with status 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "lib/testing/png_image.h"
#include "lib/testing/process.h"
#include "tests/gif/gif_file.h"

namespace orv::gif {
namespace {

using orv::test::ProcessResult;
using orv::test::run_process;
using orv::test::TempDir;

const std::string kRunner = std::string(ORV_BIN_DIR) + "/orvrun";
const std::string kBounce = std::string(ORV_BIN_DIR) + "/examples/bounce.orv";
const std::string kSteps = std::string(ORV_GIF_PROGRAMS) + "/steps.orv";

test::GifFile read_back(const std::filesystem::path& path) {
    std::string error;
    std::optional<test::GifFile> file = test::read_gif(path.string(), error);
    EXPECT_TRUE(file) << error;
    return file ? *file : test::GifFile{};
}

// --frames' name of the ith changed frame.
std::string frame_name(std::size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", i);
    return name;
}

// Whether a composed frame shows exactly the PNG's pixels (the LCD's colours included).
::testing::AssertionResult same_picture(const test::GifFile& gif, const test::GifFrame& frame,
                                        const orv::test::PngImage& png) {
    if (png.width != unsigned(gif.width) || png.height != unsigned(gif.height))
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < gif.height; ++y)
        for (int x = 0; x < gif.width; ++x) {
            const Rgb c = gif.colour(frame, x, y);
            const uint8_t* p = &png.rgb[(std::size_t(y) * png.width + x) * 3];
            if (c.r != p[0] || c.g != p[1] || c.b != p[2])
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        }
    return ::testing::AssertionSuccess();
}

// steps.orv draws a bar every 100 ms for a second, then changes the screen every display
// frame for a second, then rests.
TEST(OrvrunGif, FramesAreTheRunnersPicturesAtTheSameTimes) {
    TempDir dir;
    const auto gif_path = dir / "steps.gif";
    const auto frames = dir / "frames";
    const auto last = dir / "last.png";
    // With --frames as well: both get every display frame.
    ProcessResult r =
        run_process(kRunner, {"--time", "2.5", "--gif", gif_path.string(), "--frames",
                              frames.string(), "--screenshot", last.string(), kSteps});
    ASSERT_EQ(r.status, 3) << r.err; // the time limit
    const test::GifFile gif = read_back(gif_path);
    ASSERT_EQ(gif.width, 160);
    ASSERT_EQ(gif.height, 80);
    EXPECT_TRUE(gif.loops_forever);
    EXPECT_EQ(gif.total_delay(), 250);
    // Frame 0: the screen before the program ran; 1-10: the bars.
    ASSERT_GT(gif.frames.size(), 11u);

    // Every changed display frame (--frames) of the slow part is a frame of the animation;
    // in the fast part some are left out, and the animation's are among them in order.
    std::vector<orv::test::PngImage> changed;
    while (std::filesystem::exists(frames / frame_name(changed.size() + 1))) {
        const auto png = orv::test::read_png((frames / frame_name(changed.size() + 1)).string());
        ASSERT_TRUE(png);
        changed.push_back(*png);
    }
    ASSERT_GT(changed.size(), 40u);
    for (std::size_t i = 1; i <= 10; ++i)
        EXPECT_TRUE(same_picture(gif, gif.frames[i], changed[i - 1])) << "bar " << i;
    std::size_t next = 10;
    for (std::size_t i = 11; i < gif.frames.size(); ++i) {
        while (next < changed.size() && !same_picture(gif, gif.frames[i], changed[next])) ++next;
        ASSERT_LT(next, changed.size()) << "frame " << i << " is no display frame after the last";
        ++next;
    }
    const std::size_t fast_frames = gif.frames.size() - 11;
    EXPECT_LT(fast_frames, changed.size() - 10);
    EXPECT_LE(fast_frames, 51u); // a second of it, at most 50 a second
    for (std::size_t i = 0; i < gif.frames.size(); ++i) {
        EXPECT_GE(gif.frames[i].delay, 2) << "frame " << i;
        // Display frames that did not change the screen (the rest at the end) add none.
        if (i > 0) {
            EXPECT_NE(gif.frames[i].pixels, gif.frames[i - 1].pixels) << "frame " << i;
        }
    }
    const auto end = orv::test::read_png(last.string());
    ASSERT_TRUE(end);
    EXPECT_TRUE(same_picture(gif, gif.frames.back(), *end));

    // Screenshots in the middle of each bar's time show what its frame shows.
    std::vector<std::string> args = {"--time", "2.5"};
    int start = gif.frames[0].delay;
    for (std::size_t i = 1; i <= 10; ++i) {
        args.push_back("--screenshot-at");
        args.push_back(std::to_string(start * 10 + gif.frames[i].delay * 5) + ":" +
                       (dir / ("at-" + std::to_string(i) + ".png")).string());
        start += gif.frames[i].delay;
    }
    args.push_back(kSteps);
    r = run_process(kRunner, args);
    ASSERT_EQ(r.status, 3) << r.err;
    for (std::size_t i = 1; i <= 10; ++i) {
        const auto png = orv::test::read_png((dir / ("at-" + std::to_string(i) + ".png")).string());
        ASSERT_TRUE(png) << i;
        EXPECT_TRUE(same_picture(gif, gif.frames[i], *png)) << "frame " << i;
    }
}

TEST(OrvrunGif, DelaysAddUpToTheRunsTime) {
    for (const char* time : {"0.5", "1.234", "3"}) {
        SCOPED_TRACE(time);
        TempDir dir;
        const auto path = dir / "t.gif";
        const ProcessResult r =
            run_process(kRunner, {"--time", time, "--gif", path.string(), kBounce});
        ASSERT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(read_back(path).total_delay(),
                  static_cast<int>(std::lround(std::stod(time) * 100)));
    }
}

TEST(OrvrunGif, ScaleTwoGivesTheSamePixelsTwiceAsLarge) {
    TempDir dir;
    const auto small = dir / "1.gif";
    const auto large = dir / "2.gif";
    ASSERT_EQ(run_process(kRunner, {"--time", "1", "--gif", small.string(), kBounce}).status, 3);
    const ProcessResult r =
        run_process(kRunner, {"--time", "1", "--gif", large.string(), "--gif-scale", "2", kBounce});
    ASSERT_EQ(r.status, 3) << r.err;
    const test::GifFile one = read_back(small);
    const test::GifFile two = read_back(large);
    ASSERT_EQ(two.width, 320);
    ASSERT_EQ(two.height, 160);
    ASSERT_EQ(one.frames.size(), two.frames.size());
    for (std::size_t f = 0; f < one.frames.size(); ++f) {
        EXPECT_EQ(one.frames[f].delay, two.frames[f].delay) << "frame " << f;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(two.colour(two.frames[f], x, y), one.colour(one.frames[f], x / 2, y / 2))
                    << "frame " << f << " at " << x << "," << y;
    }
}

TEST(OrvrunGif, AFileThatCannotBeWrittenEndsWithStatusOne) {
    TempDir dir;
    const std::string path = (dir / "missing" / "t.gif").string();
    const ProcessResult r = run_process(kRunner, {"--time", "0.5", "--gif", path, kBounce});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("orvrun: --gif: cannot write " + path + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

} // namespace
} // namespace orv::gif
