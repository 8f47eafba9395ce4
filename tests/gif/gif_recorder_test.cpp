// The GIF recorder read back with giflib: which pictures are written with which delays
// (unchanged ones left out, the 2-centisecond rule, cumulative rounding), the enlarged
// pixels, the changed rectangles, the palette, RGB pictures and the errors.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>

#include "lib/gif/gif_recorder.h"
#include "lib/testing/process.h"
#include "tests/gif/gif_file.h"

namespace orv::gif {
namespace {

using test::GifFile;
using test::read_gif;

// A small picture keeps every case cheap; the four colours let each pixel carry two bits of a
// picture id.
constexpr int W = 8;
constexpr int H = 4;
const std::vector<Rgb> PALETTE = {{255, 255, 255}, {0, 0, 0}, {200, 0, 0}, {0, 0, 200}};

// Picture `id` (below 4096): the id in base 4 in its first six pixels, the rest background.
std::vector<uint8_t> picture(int id) {
    std::vector<uint8_t> p(W * H, 0);
    for (int k = 0; k < 6; ++k)
        p[static_cast<std::size_t>(k)] = static_cast<uint8_t>(id >> (2 * k) & 3);
    return p;
}

GifFile read_back(const std::filesystem::path& path) {
    std::string error;
    std::optional<GifFile> file = read_gif(path.string(), error);
    // EXPECT rather than ASSERT, so an unreadable file is reported and the caller goes on with an
    // empty file, which then fails on its frame count.
    EXPECT_TRUE(file) << error;
    return file ? *file : GifFile{};
}

// The id of the picture a composed frame shows; -1 when it is none.
int id_of(const test::GifFrame& frame) {
    int id = 0;
    for (int k = 0; k < 6; ++k) id |= frame.pixels[static_cast<std::size_t>(k)] << (2 * k);
    // Comparing the whole picture rejects frames whose pixels past the first six differ, or whose
    // first six pixels hold values above 3 that spill into the neighbouring digit.
    return frame.pixels == picture(id) ? id : -1;
}

struct Shown {
    int id;
    int delay;
    // Equality and printing let EXPECT_EQ compare whole vectors of Shown and print both sides when
    // they differ.
    friend bool operator==(const Shown&, const Shown&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Shown& s) {
        return out << "{" << s.id << ", " << s.delay << "}";
    }
};

struct TimingCase {
    const char* name;
    // Each pair is passed to frame() in order; end goes to close(), and expected lists picture ids
    // with delays in centiseconds as read back.
    std::vector<std::pair<int, double>> frames; // picture id, seconds
    double end;
    std::vector<Shown> expected;
};

TEST(GifRecorder, WritesChangedFramesWithDelaysThatAddUpToTheTime) {
    // Times become centiseconds before anything else is decided. Starts 0, 1/3 s and 2/3 s round
    // to 0, 33 and 67, and with the end at 100 the delays are 33, 34 and 33. An end of 0.2 s
    // before a frame due at 0.4 s counts as 40 cs, and the last frame needs 2 cs, so it starts at
    // 38. The frame from 1 s to 701 s lasts 70000 cs, more than the 65535 a delay can hold, so it
    // is split into 60000 and 10000.
    const TimingCase cases[] = {
        {"unchanged frames are left out",
         {{0, 0}, {0, 0.1}, {1, 0.5}, {1, 0.6}, {1, 0.7}},
         1.0,
         {{0, 50}, {1, 50}}},
        {"the first frame is shown from the start", {{0, 0.5}, {1, 0.75}}, 1.0, {{0, 75}, {1, 25}}},
        {"starts are rounded, not delays",
         {{0, 0}, {1, 1.0 / 3}, {2, 2.0 / 3}},
         1.0,
         {{0, 33}, {1, 34}, {2, 33}}},
        {"a frame due 1 cs after the last is shown 2 cs after it",
         {{0, 0}, {1, 0.01}, {1, 0.05}},
         0.5,
         {{0, 2}, {1, 48}}},
        {"a held frame is replaced by a newer one",
         {{0, 0}, {1, 0.01}, {2, 0.01}},
         0.5,
         {{0, 2}, {2, 48}}},
        {"a changed frame replaces the held one and is shown at its time",
         {{0, 0}, {1, 0.01}, {2, 0.03}, {2, 0.04}},
         0.5,
         {{0, 3}, {2, 47}}},
        {"a held frame changed back is dropped", {{0, 0}, {1, 0.01}, {0, 0.01}}, 0.5, {{0, 50}}},
        {"a last frame due near the end starts earlier",
         {{0, 0}, {1, 0.99}},
         1.0,
         {{0, 98}, {1, 2}}},
        {"a last frame too short after a short one takes its place",
         {{0, 0}, {1, 0.5}, {2, 0.52}, {3, 0.53}},
         0.54,
         {{0, 50}, {1, 2}, {3, 2}}},
        {"a frame held at the end is the last picture",
         {{0, 0}, {1, 0.5}, {2, 0.51}},
         0.51,
         {{0, 49}, {2, 2}}},
        {"back to the picture before at the end is one frame",
         {{0, 0}, {1, 0.5}, {0, 0.51}},
         0.51,
         {{0, 51}}},
        {"a time before the last one counts as the last",
         {{0, 0}, {1, 0.5}, {2, 0.3}},
         1.0,
         {{0, 50}, {1, 2}, {2, 48}}},
        {"a recording shorter than 2 cs is one frame", {{0, 0}}, 0.01, {{0, 1}}},
        {"more than 655.35 s is cut into frames of the same picture",
         {{0, 0}, {1, 1}},
         701,
         {{0, 100}, {1, 60000}, {1, 10000}}},
        {"the end before the last frame counts as its time",
         {{0, 0}, {1, 0.4}},
         0.2,
         {{0, 38}, {1, 2}}},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case, so no file from an earlier case can be read back.
        orv::test::TempDir dir;
        const std::string path = (dir / "t.gif").string();
        GifRecorder recorder;
        std::string error;
        // Scale 1 maps each file pixel to one picture pixel, which id_of needs.
        ASSERT_TRUE(recorder.open(path, W, H, PALETTE, 1, error)) << error;
        for (const auto& [id, seconds] : c.frames) recorder.frame(picture(id), seconds);
        ASSERT_TRUE(recorder.close(c.end, error)) << error;
        const GifFile file = read_back(path);
        std::vector<Shown> shown;
        // A frame that matches no picture shows up as id -1, so the mismatch appears in the
        // printed vectors.
        for (const auto& frame : file.frames) shown.push_back({id_of(frame), frame.delay});
        EXPECT_EQ(shown, c.expected);
    }
}

// Pictures changing at 60 and 30 frames a second: never a frame under 2 cs, every frame
// shown at its own time (rounded), and the delays add up to the time.
TEST(GifRecorder, KeepsRealSpeedAtSixtyFramesASecond) {
    // At 60 a second pictures are about 1.67 cs apart, under the 2 cs minimum, so some must be
    // dropped. At 30 a second they are 3.33 cs apart, so all of them can stay.
    for (const int rate : {60, 30}) {
        SCOPED_TRACE(testing::Message() << rate << " frames a second");
        orv::test::TempDir dir;
        const std::string path = (dir / "t.gif").string();
        GifRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.open(path, W, H, PALETTE, 1, error)) << error;
        const int count = 2 * rate; // two seconds
        // Consecutive ids always differ, so no picture is left out as unchanged.
        for (int id = 0; id < count; ++id) recorder.frame(picture(id), double(id) / rate);
        ASSERT_TRUE(recorder.close(2.0, error)) << error;
        const GifFile file = read_back(path);
        EXPECT_EQ(file.total_delay(), 200);
        // 200 cs at 2 cs or more per frame allows at most 100 frames.
        EXPECT_LE(file.frames.size(), 100u); // at most 50 a second
        if (rate == 30) {
            EXPECT_EQ(file.frames.size(), std::size_t(count)); // 3.33 cs apart
        }
        int start = 0;
        int previous = -1;
        for (std::size_t i = 0; i < file.frames.size(); ++i) {
            const int id = id_of(file.frames[i]);
            // The start each picture is due at, rounded to centiseconds: at 30 a second picture 7
            // is due at 23.33, so 23.
            const int due = static_cast<int>(std::lround(id * 100.0 / rate));
            EXPECT_GE(file.frames[i].delay, 2) << "frame " << i;
            // Strictly rising ids mean no picture is shown twice or out of order.
            EXPECT_GT(id, previous) << "frame " << i;
            // The last frame may start up to 2 cs early to get its 2 cs before the end.
            if (i + 1 < file.frames.size())
                EXPECT_EQ(start, due) << "frame " << i << " of picture " << id;
            else
                EXPECT_LE(std::abs(start - due), 2) << "last frame, picture " << id;
            previous = id;
            // The running sum of delays is the start time of the next frame.
            start += file.frames[i].delay;
        }
        EXPECT_EQ(previous, count - 1); // ends on the last picture
    }
}

TEST(GifRecorder, EnlargesEveryPixelToAScaleSquare) {
    for (const int scale : {1, 2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        orv::test::TempDir dir;
        const std::string path = (dir / "t.gif").string();
        std::vector<uint8_t> first(W * H), second(W * H);
        for (int i = 0; i < W * H; ++i) {
            // Gives a mix of all four palette indices across the rows.
            first[i] = static_cast<uint8_t>((i * 7 + i / W) % 4);
            second[i] = first[i];
        }
        // Changes the pixels at x 5, y 2 and at x 6, y 3, whose bounding rectangle is 2 by 2 with
        // its corner at (5, 2), before scaling.
        second[2 * W + 5] = (second[2 * W + 5] + 1) % 4;
        second[3 * W + 6] = (second[3 * W + 6] + 2) % 4;
        GifRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.open(path, W, H, PALETTE, scale, error)) << error;
        recorder.frame(first, 0);
        recorder.frame(second, 0.5);
        ASSERT_TRUE(recorder.close(1, error)) << error;
        const GifFile file = read_back(path);
        ASSERT_EQ(file.width, W * scale);
        ASSERT_EQ(file.height, H * scale);
        ASSERT_EQ(file.frames.size(), 2u);
        for (int f = 0; f < 2; ++f) {
            const std::vector<uint8_t>& source = f == 0 ? first : second;
            for (int y = 0; y < H * scale; ++y)
                for (int x = 0; x < W * scale; ++x)
                    ASSERT_EQ(file.frames[f].pixels[y * W * scale + x],
                              source[(y / scale) * W + x / scale])
                        << "frame " << f << " at " << x << "," << y;
        }
        // The second frame holds only the rectangle around the two changed pixels, drawn
        // over the first.
        const test::GifFrame& changed = file.frames[1];
        // Leaving the first frame in place is what lets the smaller second frame show the whole
        // picture.
        EXPECT_EQ(changed.disposal, DISPOSE_DO_NOT);
        EXPECT_EQ(changed.left, 5 * scale);
        EXPECT_EQ(changed.top, 2 * scale);
        EXPECT_EQ(changed.width, 2 * scale);
        EXPECT_EQ(changed.height, 2 * scale);
        // The first frame has nothing under it, so it covers the full width.
        EXPECT_EQ(file.frames[0].width, W * scale);
    }
}

TEST(GifRecorder, LoopsForeverWithThePaletteGiven) {
    orv::test::TempDir dir;
    const std::string path = (dir / "t.gif").string();
    const std::vector<Rgb> three = {{1, 2, 3}, {40, 50, 60}, {250, 240, 230}};
    GifRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(path, 4, 1, three, 1, error)) << error;
    recorder.frame(std::vector<uint8_t>{0, 1, 2, 9}, 0); // 9: beyond the palette
    ASSERT_TRUE(recorder.close(1, error)) << error;
    const GifFile file = read_back(path);
    // The recorder is expected to write the NETSCAPE2.0 block with a loop count of 0.
    EXPECT_TRUE(file.loops_forever);
    ASSERT_EQ(file.frames.size(), 1u);
    EXPECT_EQ(file.colour(file.frames[0], 0, 0), three[0]);
    EXPECT_EQ(file.colour(file.frames[0], 1, 0), three[1]);
    EXPECT_EQ(file.colour(file.frames[0], 2, 0), three[2]);
    // The test expects an index past the palette to come out as its last colour.
    EXPECT_EQ(file.colour(file.frames[0], 3, 0), three[2]); // shown in the last colour
}

TEST(GifRecorder, RgbPicturesKeepTheFirstPicturesColoursAndTakeTheNearestOthers) {
    orv::test::TempDir dir;
    const std::string path = (dir / "t.gif").string();
    // The lambda below reads only the low 24 bits as red, green and blue, so the entry whose top
    // byte is zero must still come back with its exact colour.
    const std::vector<uint32_t> first = {0xFF00C000, 0xFF00C000, 0xFF123456, 0xFFFF0000,
                                         0x00ABCDEF, 0xFF00C000, 0xFF000000, 0xFFFFFFFF};
    std::vector<uint32_t> second = first;
    second[0] = 0xFF00C100; // near the LCD green of the first picture
    second[1] = 0xFF7F7F7F; // between cube levels 102 and 153
    GifRecorder recorder;
    std::string error;
    // A 4 by 2 picture at scale 2, hence the 8-pixel-wide file checked below.
    ASSERT_TRUE(recorder.open_rgb(path, 4, 2, 2, error)) << error;
    recorder.frame_rgb(first, 0);
    recorder.frame_rgb(second, 0.25);
    ASSERT_TRUE(recorder.close(0.5, error)) << error;
    const GifFile file = read_back(path);
    ASSERT_EQ(file.frames.size(), 2u);
    EXPECT_EQ(file.width, 8);
    const auto rgb = [](uint32_t c) { return Rgb{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; };
    for (int i = 0; i < 8; ++i) // every colour of the first picture exactly
        EXPECT_EQ(file.colour(file.frames[0], (i % 4) * 2, (i / 4) * 2), rgb(first[i])) << i;
    // The slightly changed green is expected to come back as the first picture's 0, 192, 0.
    EXPECT_EQ(file.colour(file.frames[1], 0, 0), (Rgb{0, 192, 0}));
    EXPECT_EQ(file.colour(file.frames[1], 2, 0), (Rgb{102, 102, 102}));
    // An unchanged pixel keeps its colour from the first picture.
    EXPECT_EQ(file.colour(file.frames[1], 4, 0), rgb(first[2]));
}

TEST(GifRecorder, TheFileAppearsOnlyWhenClosed) {
    orv::test::TempDir dir;
    const auto path = dir / "t.gif";
    {
        GifRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.open(path.string(), W, H, PALETTE, 1, error)) << error;
        recorder.frame(picture(1), 0);
        recorder.frame(picture(2), 0.5);
        // Before close() the final path must not exist, even with frames already given.
        EXPECT_FALSE(std::filesystem::exists(path));
        ASSERT_TRUE(recorder.close(1, error)) << error;
        EXPECT_FALSE(recorder.is_open());
        EXPECT_EQ(read_back(path).frames.size(), 2u);
    }
    {
        // The second recording writes to the same path as the first, so the old file is still
        // there to be checked.
        GifRecorder abandoned; // ends without close(): the old file stays as it was
        std::string error;
        ASSERT_TRUE(abandoned.open(path.string(), W, H, PALETTE, 1, error)) << error;
        abandoned.frame(picture(3), 0);
    }
    EXPECT_EQ(read_back(path).frames.size(), 2u);
    // Only t.gif may remain in the directory, so neither recording leaves another file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left
}

TEST(GifRecorder, RefusesWhatItCannotWrite) {
    orv::test::TempDir dir;
    const std::string good = (dir / "t.gif").string();
    // One colour more than the 256 an 8-bit GIF palette can index.
    const std::vector<Rgb> too_many(257, Rgb{});
    struct Case {
        const char* name;
        std::string path;
        int width, height;
        std::vector<Rgb> palette;
        int scale;
        const char* reason;
    };
    const Case cases[] = {
        {"missing folder", (dir / "no" / "t.gif").string(), W, H, PALETTE, 1,
         "No such file or directory"},
        {"scale 0", good, W, H, PALETTE, 0, "scale"},
        {"scale 5", good, W, H, PALETTE, 5, "scale"},
        {"no width", good, 0, H, PALETTE, 1, "size"},
        {"too wide when enlarged", good, 20000, H, PALETTE, 4, "size"},
        {"no palette", good, W, H, {}, 1, "palette"},
        {"257 colours", good, W, H, too_many, 1, "palette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifRecorder recorder;
        std::string error;
        EXPECT_FALSE(recorder.open(c.path, c.width, c.height, c.palette, c.scale, error));
        // Each refusal must name its reason in error, leave the recorder closed and create no
        // file.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(recorder.is_open());
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
    // A recording without a frame makes no file.
    GifRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(good, W, H, PALETTE, 1, error)) << error;
    // A recording opened but given no frame fails at close() with "no frame", and no file is
    // written.
    EXPECT_FALSE(recorder.close(1, error));
    EXPECT_NE(error.find("no frame"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(good));
}

} // namespace
} // namespace orv::gif
