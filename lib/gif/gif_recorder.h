// Recording an animation as a GIF file (giflib): pictures of palette indices or of
// RGB colours, each shown from a time on, written only when they change.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orv::gif {

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr int SCALE_MAX = 4;
// The shortest delay a written frame gets. Browsers show a delay of 0 or 1
// centisecond as 10, so a frame that would be shown for less is held back (see frame()).
inline constexpr int MIN_DELAY_CENTISECONDS = 2;
// Colours of the fixed cube of an RGB recording: 6 levels per component (0, 51, ... 255).
inline constexpr int CUBE_LEVELS = 6;

// One animation, looping forever (NETSCAPE2.0 extension). Times are seconds since the
// recording began; the first frame is shown from 0 whatever its time, and each frame's
// delay is the difference of two times rounded to centiseconds cumulatively (every start
// is rounded, never a delay), so the delays of the written frames add up to the time
// passed to close(), rounded to the centisecond, without drift.
//
// Only frames whose pixels differ from the last one are kept. A changed frame due less
// than MIN_DELAY_CENTISECONDS after the start of the frame shown before it is held back.
// The next changed frame replaces it (and is shown at its own time when that is late
// enough, else held in turn); when the next frames are unchanged, it is shown from
// MIN_DELAY_CENTISECONDS after the previous start, at most that much late. So frames that
// change at 60 a second are shown at their own times, at most 50 a second (some changes
// are never shown), and no frame is shown for less than MIN_DELAY_CENTISECONDS, except the
// only frame of a recording shorter than that. A picture shown longer than a frame's
// delay can say (655.35 s) is written as several frames. The last frame runs to the time
// given to close(); when that leaves it less than MIN_DELAY_CENTISECONDS, the start of the
// last frame moves earlier (or, when the frame before cannot give the time, the last
// picture takes the place of the one before).
//
// Each frame after the first holds only the rectangle that changed since the frame
// written before it (drawn over it: disposal "do not dispose"), enlarged like the rest.
// The file is written through util::AtomicFile: it appears complete at close(), or not
// at all when the recorder ends without close().
class GifRecorder {
public:
    GifRecorder();
    ~GifRecorder();
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    // An animation of width x height pixels of palette indices (palette of 1-256 colours;
    // indices beyond it show its last colour), each pixel enlarged to scale x scale
    // (1-SCALE_MAX). Creates the file; false with the reason in error.
    bool open(const std::string& path, int width, int height, std::vector<Rgb> palette, int scale,
              std::string& error);
    // An animation of RGB pictures, fed through frame_rgb(). Its palette is the fixed
    // colour cube (CUBE_LEVELS^3 = 216 colours) and then the 40 commonest colours of the
    // first picture that are not in the cube; every colour is shown as the nearest one of
    // the palette, so a picture whose colours were all in the first one (or in the cube)
    // is shown exactly.
    bool open_rgb(const std::string& path, int width, int height, int scale, std::string& error);

    bool is_open() const;

    // One picture of width x height palette indices, rows top first, shown from `seconds`
    // on. Times before the last one count as the last one. Ignored when not open, when
    // pixels is too short, and after a failure (which close() reports).
    void frame(std::span<const uint8_t> pixels, double seconds);
    // One picture of width x height colours 0xAARRGGBB (alpha ignored; the layout of
    // QImage::Format_RGB32 and Format_ARGB32), for a recording opened with open_rgb().
    void frame_rgb(std::span<const uint32_t> pixels, double seconds);

    // Ends the animation at `seconds`, writes what is left and closes the file. False with
    // the reason when anything could not be written, or when no frame was given (then no
    // file is made). The recorder is closed afterwards either way.
    bool close(double seconds, std::string& error);

    // Frames written to the file so far (held-back and last frames are not yet counted).
    int frames_written() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orv::gif
