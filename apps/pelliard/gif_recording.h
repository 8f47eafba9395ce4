// A GIF recording of the simulator's screen: either the LCD alone (the machine's
// 160 x 80 screen in the LCD's two colours) or the whole device picture as the window
// shows it, enlarged 1 to 4 times. Frames carry the machine's counter time, so a
// recording plays at the program's own speed: paused and rewinding time is left out,
// and fast-forwarded time plays at normal speed.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

namespace orv {
struct Machine;
}

namespace orv::gif {
class GifRecorder;
}

namespace orv::frontend {

// What a recording shows and how large.
struct GifOptions {
    bool whole_device = false;
    int scale = 2; // 1 to gif::SCALE_MAX
};

// A path in folder named for the present time, "pelliard-YYYYMMDD-HHMMSS.EXTENSION",
// with "-2", "-3", ... added when that file exists already.
QString new_picture_path(const QString& folder, const QString& extension);

class GifRecording {
public:
    GifRecording();
    ~GifRecording();
    GifRecording(const GifRecording&) = delete;
    GifRecording& operator=(const GifRecording&) = delete;

    // Creates the file and starts at the machine counter `counter`, which runs at
    // counts_per_second. False with the reason in error.
    bool Start(const QString& path, const GifOptions& options, uint64_t counter,
               uint32_t counts_per_second, QString& error);
    bool recording() const;
    const QString& path() const { return path_; }

    // One display frame at the machine counter `counter`: the machine's screen, or the
    // device picture (the window's surface, Format_RGB32).
    void Frame(const Machine& m, const QImage& surface, uint64_t counter);

    // Ends the file at `counter`. False with the reason in error (no frame recorded, a
    // write that failed).
    bool Stop(uint64_t counter, QString& error);

private:
    double Seconds(uint64_t counter) const;

    std::unique_ptr<gif::GifRecorder> recorder_;
    QString path_;
    GifOptions options_;
    uint64_t start_ = 0;
    uint32_t counts_per_second_ = 1;
};

} // namespace orv::frontend
