// Decoding with giflib's DGifSlurp and composing the frames.
#include "tests/gif/gif_file.h"

#include <gif_lib.h>

#include <cstring>

namespace orv::gif::test {

// Sums the delays of all composed frames in centiseconds, so a test can compare the whole play
// time with the recorded time; an empty file gives 0.
int GifFile::total_delay() const {
    int total = 0;
    for (const GifFrame& frame : frames) total += frame.delay;
    return total;
}

Rgb GifFile::colour(const GifFrame& frame, int x, int y) const {
    // The composed picture is row-major with the file's width, so the index is y times width plus
    // x; both lookups use at(), so a position off the picture or an index past the palette throws
    // std::out_of_range.
    return palette.at(frame.pixels.at(static_cast<std::size_t>(y) * width + x));
}

std::optional<GifFile> read_gif(const std::string& path, std::string& error) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) {
        error = GifErrorString(code);
        return std::nullopt;
    }
    // Closes the giflib handle on every return after a successful open, the error returns
    // included.
    struct Closer {
        GifFileType* gif;
        ~Closer() { DGifCloseFile(gif, nullptr); }
    } closer{gif};
    if (DGifSlurp(gif) != GIF_OK) {
        error = GifErrorString(gif->Error);
        return std::nullopt;
    }
    // colour() looks every pixel up in this one palette, so a file without a global map is
    // refused.
    if (!gif->SColorMap) {
        error = "no global colour map";
        return std::nullopt;
    }
    GifFile file;
    file.width = gif->SWidth;
    file.height = gif->SHeight;
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
        const GifColorType c = gif->SColorMap->Colors[i];
        file.palette.push_back({c.Red, c.Green, c.Blue});
    }
    // The canvas starts filled with the background index; each frame's rectangle is then copied
    // over it, so what frames leave uncovered keeps the pixels of the frames before.
    std::vector<uint8_t> canvas(static_cast<std::size_t>(file.width) * file.height,
                                static_cast<uint8_t>(gif->SBackGroundColor));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // The loop count is in the sub-block that giflib saves as the block after the NETSCAPE2.0
        // one, hence the pair and the stop one short of the end; sub-block id 1 followed by a
        // little-endian count of 0 means loop forever.
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 &&
                next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0)
                file.loops_forever = true;
        }
        GraphicsControlBlock control{};
        if (DGifSavedExtensionToGCB(gif, i, &control) != GIF_OK) {
            error = "frame " + std::to_string(i) + " has no graphics control block";
            return std::nullopt;
        }
        GifFrame frame;
        frame.delay = control.DelayTime;
        frame.disposal = control.DisposalMode;
        const GifImageDesc& d = image.ImageDesc;
        frame.left = d.Left, frame.top = d.Top, frame.width = d.Width, frame.height = d.Height;
        // Checked before the copy below, so the canvas writes stay inside the picture.
        if (d.Left + d.Width > file.width || d.Top + d.Height > file.height) {
            error = "frame " + std::to_string(i) + " lies outside the picture";
            return std::nullopt;
        }
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x)
                canvas[static_cast<std::size_t>(d.Top + y) * file.width + d.Left + x] =
                    image.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
        // A full copy of the canvas, so each frame holds the whole picture as it looks after that
        // frame.
        frame.pixels = canvas;
        file.frames.push_back(std::move(frame));
    }
    return file;
}

} // namespace orv::gif::test
