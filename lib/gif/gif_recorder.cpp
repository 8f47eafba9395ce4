// Writing the animation with giflib: frames go through three places before the file.
//   held     the newest changed picture, due too soon after `pending` to be shown yet
//   pending  the picture shown from pending_start on, its end not known yet
//   ready    the picture before it, with its delay, not yet written: close() may still
//            shorten it to give the last picture its MIN_DELAY_CENTISECONDS
#include "lib/gif/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "lib/util/atomic_file.h"

namespace orv::gif {

namespace {

constexpr int PALETTE_SIZE_MAX = 256;
constexpr int CUBE_STEP = 255 / (CUBE_LEVELS - 1);
// A frame's delay field holds at most 65535 cs; a longer time is cut into frames of
// DELAY_PIECE cs (the same picture again) and the rest, which is then over 2 cs.
constexpr int DELAY_MAX = 0xFFFF;
constexpr int DELAY_PIECE = 60000;

int centiseconds(double seconds) {
    if (!(seconds > 0)) return 0; // negative and NaN
    return static_cast<int>(std::min(std::llround(seconds * 100), 0x7FFFFFFFLL));
}

Rgb unpacked(uint32_t c) {
    return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

bool in_cube(Rgb c) { return c.r % CUBE_STEP == 0 && c.g % CUBE_STEP == 0 && c.b % CUBE_STEP == 0; }

int writer(GifFileType* gif, const GifByteType* data, int size) {
    auto* file = static_cast<util::AtomicFile*>(gif->UserData);
    return file->write(data, static_cast<std::size_t>(size)) ? size : 0;
}

} // namespace

struct GifRecorder::State {
    explicit State(const std::string& path) : file(path) {}
    ~State() {
        if (gif) EGifCloseFile(gif, nullptr);
    }

    util::AtomicFile file;
    GifFileType* gif = nullptr;
    int width = 0;
    int height = 0;
    int scale = 1;
    bool rgb = false;
    std::vector<Rgb> palette; // empty in an RGB recording until its first picture
    std::unordered_map<uint32_t, uint8_t> nearest;
    static constexpr int RECENT_BITS = 12;
    std::vector<uint64_t> recent = std::vector<uint64_t>(std::size_t{1} << RECENT_BITS);
    std::vector<uint32_t> rgb_before;    // the last RGB picture (colours without alpha)
    std::vector<uint8_t> indices_before; // and its indices
    std::string error;                   // the first failure; nothing more is written after it

    bool has_pending = false;
    bool has_held = false;
    bool has_ready = false;
    std::vector<uint8_t> pending, held, ready;
    int pending_start = 0;
    int ready_delay = 0;
    int last_time = 0;

    bool header_written = false;
    std::vector<uint8_t> written; // the picture the file shows so far
    int frames_written = 0;
    std::vector<uint8_t> incoming; // the picture being given, as clamped indices
    std::vector<GifPixelType> line;

    std::size_t picture_size() const { return static_cast<std::size_t>(width) * height; }
    bool fail(const std::string& what);
    bool gif_fail(const char* what, int code);
    void take(int time);
    void advance(int time);
    void emit(int delay);
    bool write_header();
    bool write_frame(const std::vector<uint8_t>& picture, int delay);
    void choose_palette(std::span<const uint32_t> pixels);
    uint8_t nearest_index(uint32_t colour);
    uint8_t nearest_lookup(uint32_t colour);
};

bool GifRecorder::State::fail(const std::string& what) {
    if (error.empty()) error = what;
    return false;
}

bool GifRecorder::State::gif_fail(const char* what, int code) {
    // A failed write is the file's failure: its reason is the C library's.
    if (code == E_GIF_ERR_WRITE_FAILED && !file.error().empty()) return fail(file.message());
    const char* text = GifErrorString(code);
    return fail(std::string(what) + ": " + (text ? text : "giflib error"));
}

bool GifRecorder::State::write_header() {
    GifColorType colours[PALETTE_SIZE_MAX];
    const int count = static_cast<int>(palette.size());
    const int bits = std::max(1, GifBitSize(count));
    const int size = 1 << bits;
    for (int i = 0; i < size; ++i) {
        const Rgb c = palette[static_cast<std::size_t>(std::min(i, count - 1))];
        colours[i] = {c.r, c.g, c.b};
    }
    ColorMapObject* map = GifMakeMapObject(size, colours);
    if (!map) return fail("out of memory");
    EGifSetGifVersion(gif, true);
    const int put = EGifPutScreenDesc(gif, width * scale, height * scale, bits, 0, map);
    GifFreeMapObject(map);
    if (put == GIF_ERROR) return gif_fail("screen descriptor", gif->Error);
    // Loop forever: NETSCAPE2.0, sub-block 1 with a loop count of 0.
    static const GifByteType LOOP[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 3, LOOP) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR)
        return gif_fail("loop extension", gif->Error);
    header_written = true;
    return true;
}

bool GifRecorder::State::write_frame(const std::vector<uint8_t>& picture, int delay) {
    if (!error.empty()) return false;
    while (delay > DELAY_MAX) {
        if (!write_frame(picture, DELAY_PIECE)) return false;
        delay -= DELAY_PIECE;
    }
    if (!header_written && !write_header()) return false;
    // The rectangle that changed since the picture the file shows (all of the first).
    int left = 0, top = 0, right = width, bottom = height;
    if (frames_written > 0) {
        left = width, top = height, right = 0, bottom = 0;
        for (int y = 0; y < height; ++y) {
            const uint8_t* a = &picture[static_cast<std::size_t>(y) * width];
            const uint8_t* b = &written[static_cast<std::size_t>(y) * width];
            if (std::memcmp(a, b, static_cast<std::size_t>(width)) == 0) continue;
            int first = 0;
            while (a[first] == b[first]) ++first;
            int last = width - 1;
            while (a[last] == b[last]) --last;
            left = std::min(left, first);
            right = std::max(right, last + 1);
            top = std::min(top, y);
            bottom = y + 1;
        }
        if (right == 0) left = 0, top = 0, right = 1, bottom = 1; // nothing changed
    }
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t extension_size = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_size),
                         extension) == GIF_ERROR)
        return gif_fail("graphics control", gif->Error);
    const int line_width = (right - left) * scale;
    if (EGifPutImageDesc(gif, left * scale, top * scale, line_width, (bottom - top) * scale, false,
                         nullptr) == GIF_ERROR)
        return gif_fail("image descriptor", gif->Error);
    line.resize(static_cast<std::size_t>(line_width));
    for (int y = top; y < bottom; ++y) {
        const uint8_t* row = &picture[static_cast<std::size_t>(y) * width];
        for (int x = left; x < right; ++x)
            std::fill_n(line.begin() + (x - left) * scale, scale, row[x]);
        for (int repeat = 0; repeat < scale; ++repeat)
            if (EGifPutLine(gif, line.data(), line_width) == GIF_ERROR)
                return gif_fail("image data", gif->Error);
    }
    written = picture;
    ++frames_written;
    return true;
}

// Pending has been shown for `delay`: it becomes ready, and the ready one goes to the file.
void GifRecorder::State::emit(int delay) {
    if (has_ready) write_frame(ready, ready_delay);
    std::swap(ready, pending);
    ready_delay = delay;
    has_ready = true;
    has_pending = false;
}

// At `time`, a held picture whose pending one has had its MIN_DELAY_CENTISECONDS is shown.
void GifRecorder::State::advance(int time) {
    if (!has_held || time < pending_start + MIN_DELAY_CENTISECONDS) return;
    emit(MIN_DELAY_CENTISECONDS);
    std::swap(pending, held);
    has_pending = true;
    has_held = false;
    pending_start += MIN_DELAY_CENTISECONDS;
}

// The picture in `incoming`, given at `time`.
void GifRecorder::State::take(int time) {
    time = std::max(time, last_time);
    last_time = time;
    if (!has_pending) { // the first picture: shown from the start
        std::swap(pending, incoming);
        has_pending = true;
        pending_start = 0;
        return;
    }
    if (incoming == (has_held ? held : pending)) { // unchanged
        advance(time);
        return;
    }
    // A held picture that has had time to be shown for long enough is shown first.
    if (has_held && time >= pending_start + 2 * MIN_DELAY_CENTISECONDS) advance(time);
    if (has_held && incoming == pending) { // changed back before the held one was shown
        has_held = false;
        return;
    }
    has_held = false; // a held picture is replaced by the newer one
    if (time >= pending_start + MIN_DELAY_CENTISECONDS) {
        emit(time - pending_start);
        std::swap(pending, incoming);
        has_pending = true;
        pending_start = time;
    } else {
        std::swap(held, incoming);
        has_held = true;
    }
}

void GifRecorder::State::choose_palette(std::span<const uint32_t> pixels) {
    palette.clear();
    for (int r = 0; r < CUBE_LEVELS; ++r)
        for (int g = 0; g < CUBE_LEVELS; ++g)
            for (int b = 0; b < CUBE_LEVELS; ++b)
                palette.push_back({static_cast<uint8_t>(r * CUBE_STEP),
                                   static_cast<uint8_t>(g * CUBE_STEP),
                                   static_cast<uint8_t>(b * CUBE_STEP)});
    std::unordered_map<uint32_t, std::size_t> counts;
    for (const uint32_t pixel : pixels) {
        const uint32_t colour = pixel & 0xFFFFFF;
        if (!in_cube(unpacked(colour))) ++counts[colour];
    }
    std::vector<std::pair<std::size_t, uint32_t>> commonest;
    for (const auto& [colour, count] : counts) commonest.push_back({count, colour});
    // Commonest first; equal counts by colour, so the palette does not depend on hashing.
    std::sort(commonest.begin(), commonest.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (std::size_t i = 0; i < commonest.size() && palette.size() < PALETTE_SIZE_MAX; ++i)
        palette.push_back(unpacked(commonest[i].second));
}

uint8_t GifRecorder::State::nearest_index(uint32_t colour) {
    // A direct-mapped cache in front of the map: pictures have few colours, met again and
    // again. An entry holds the colour with bit 24 set (so that zero is empty) and, from
    // bit 32 on, its index.
    uint64_t& cached = recent[(colour * 2654435761u) >> (32 - RECENT_BITS)];
    const uint64_t key = colour | 0x1000000u;
    if ((cached & 0xFFFFFFFF) == key) return static_cast<uint8_t>(cached >> 32);
    const uint8_t index = nearest_lookup(colour);
    cached = key | uint64_t{index} << 32;
    return index;
}

uint8_t GifRecorder::State::nearest_lookup(uint32_t colour) {
    const auto found = nearest.find(colour);
    if (found != nearest.end()) return found->second;
    const Rgb c = unpacked(colour);
    std::size_t best = 0;
    int best_distance = 0x7FFFFFFF;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = palette[i].r - c.r, dg = palette[i].g - c.g, db = palette[i].b - c.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) best = i, best_distance = distance;
    }
    const auto index = static_cast<uint8_t>(best);
    nearest.emplace(colour, index);
    return index;
}

GifRecorder::GifRecorder() = default;
GifRecorder::~GifRecorder() = default;

bool GifRecorder::open(const std::string& path, int width, int height, std::vector<Rgb> palette,
                       int scale, std::string& error) {
    state_.reset();
    if (scale < 1 || scale > SCALE_MAX) {
        error = "scale must be 1 to " + std::to_string(SCALE_MAX);
        return false;
    }
    // A GIF's sides are 16-bit numbers.
    if (width < 1 || height < 1 || width > 0xFFFF / scale || height > 0xFFFF / scale) {
        error = "picture size out of range";
        return false;
    }
    if (palette.empty() || palette.size() > PALETTE_SIZE_MAX) {
        error = "a palette has 1 to 256 colours";
        return false;
    }
    auto state = std::make_unique<State>(path);
    if (!state->file.open()) {
        error = state->file.message();
        return false;
    }
    int code = 0;
    state->gif = EGifOpen(&state->file, &writer, &code);
    if (!state->gif) {
        const char* text = GifErrorString(code);
        error = text ? text : "giflib error";
        return false;
    }
    state->width = width;
    state->height = height;
    state->scale = scale;
    state->palette = std::move(palette);
    state_ = std::move(state);
    return true;
}

bool GifRecorder::open_rgb(const std::string& path, int width, int height, int scale,
                           std::string& error) {
    // A placeholder palette passes open()'s checks; the first picture chooses the real one.
    if (!open(path, width, height, {Rgb{}}, scale, error)) return false;
    state_->rgb = true;
    state_->palette.clear();
    return true;
}

bool GifRecorder::is_open() const { return state_ != nullptr; }

int GifRecorder::frames_written() const { return state_ ? state_->frames_written : 0; }

void GifRecorder::frame(std::span<const uint8_t> pixels, double seconds) {
    if (!state_ || state_->rgb || !state_->error.empty() || pixels.size() < state_->picture_size())
        return;
    State& s = *state_;
    const auto last = static_cast<uint8_t>(s.palette.size() - 1);
    s.incoming.resize(s.picture_size());
    for (std::size_t i = 0; i < s.incoming.size(); ++i) s.incoming[i] = std::min(pixels[i], last);
    s.take(centiseconds(seconds));
}

void GifRecorder::frame_rgb(std::span<const uint32_t> pixels, double seconds) {
    if (!state_ || !state_->rgb || !state_->error.empty() || pixels.size() < state_->picture_size())
        return;
    State& s = *state_;
    pixels = pixels.first(s.picture_size());
    if (s.palette.empty()) s.choose_palette(pixels);
    // Most of a picture is as it was in the one before: its pixels keep their indices, and
    // only the others are looked up.
    const bool first = s.rgb_before.empty();
    s.rgb_before.resize(pixels.size());
    s.indices_before.resize(pixels.size());
    uint32_t previous = ~0u;
    uint8_t index = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t colour = pixels[i] & 0xFFFFFF;
        if (!first && colour == s.rgb_before[i]) continue;
        if (colour != previous) index = s.nearest_index(colour), previous = colour;
        s.rgb_before[i] = colour;
        s.indices_before[i] = index;
    }
    s.incoming = s.indices_before;
    s.take(centiseconds(seconds));
}

bool GifRecorder::close(double seconds, std::string& error) {
    if (!state_) {
        error = "no recording is open";
        return false;
    }
    std::unique_ptr<State> state = std::move(state_);
    State& s = *state;
    if (s.error.empty() && !s.has_pending) s.fail("no frame was recorded");
    if (s.error.empty()) {
        const int end = std::max(centiseconds(seconds), s.last_time);
        s.advance(end);
        // A picture still held has come too late to be shown for long: it takes the place of
        // the pending one (which has been shown less than MIN_DELAY_CENTISECONDS), so the
        // animation ends on the last picture.
        if (s.has_held) {
            std::swap(s.pending, s.held);
            s.has_held = false;
        }
        int delay = end - s.pending_start;
        if (s.has_ready && s.pending == s.ready) { // back to the picture before: one frame
            std::swap(s.pending, s.ready);
            delay += s.ready_delay;
            s.has_ready = false;
        }
        if (delay < MIN_DELAY_CENTISECONDS && s.has_ready) {
            if (s.ready_delay + delay >= 2 * MIN_DELAY_CENTISECONDS) {
                // The last picture starts earlier, taking the time from the one before.
                s.ready_delay += delay - MIN_DELAY_CENTISECONDS;
                delay = MIN_DELAY_CENTISECONDS;
            } else {
                delay += s.ready_delay;
                s.has_ready = false;
            }
        }
        if (s.has_ready) s.write_frame(s.ready, s.ready_delay);
        s.write_frame(s.pending, delay);
    }
    if (s.error.empty()) {
        int code = 0;
        const int closed = EGifCloseFile(s.gif, &code);
        s.gif = nullptr;
        if (closed == GIF_ERROR)
            s.gif_fail("trailer", code);
        else if (!s.file.commit())
            s.fail(s.file.message());
    }
    if (!s.error.empty()) {
        error = s.error;
        return false;
    }
    return true;
}

} // namespace orv::gif
