// Recording the screen or the device picture as a GIF.
#include "apps/pelliard/gif_recording.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <span>
#include <string>

#include "apps/pelliard/presentation.h"
#include "lib/gif/gif_recorder.h"
#include "lib/gif/screen_pixels.h"

namespace orv::frontend {

// The stamp is only to the second, so two pictures taken in the same second share it. The loop
// then tries "-2", "-3" and so on until it finds a name that no file has yet.
QString new_picture_path(const QString& folder, const QString& extension) {
    const QDir dir(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = dir.filePath(QStringLiteral("pelliard-%1.%2").arg(stamp, extension));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("pelliard-%1-%2.%3").arg(stamp).arg(n).arg(extension));
    return path;
}

GifRecording::GifRecording() = default;
GifRecording::~GifRecording() = default;

bool GifRecording::recording() const { return recorder_ && recorder_->is_open(); }

bool GifRecording::Start(const QString& path, const GifOptions& options, uint64_t counter,
                         uint32_t counts_per_second, QString& error) {
    // Each start makes a fresh recorder. If opening fails, the recorder is dropped again, so
    // recording() stays false.
    recorder_ = std::make_unique<gif::GifRecorder>();
    options_ = options;
    // Both open calls below use the clamped scale, not the caller's. For example, 0 becomes 1, and
    // anything above gif::SCALE_MAX becomes gif::SCALE_MAX.
    options_.scale = std::clamp(options.scale, 1, gif::SCALE_MAX);
    std::string reason;
    const std::string file = QFile::encodeName(path).toStdString();
    // The whole-device mode records the window-sized RGB surface. Otherwise the recorder gets the
    // machine's screen as palette indices in the LCD palette.
    const bool opened =
        options_.whole_device
            ? recorder_->open_rgb(file, WINDOW_WIDTH, WINDOW_HEIGHT, options_.scale, reason)
            : recorder_->open(file, gif::SCREEN_WIDTH, gif::SCREEN_HEIGHT, gif::lcd_palette(),
                              options_.scale, reason);
    if (!opened) {
        recorder_.reset();
        error = QString::fromStdString(reason);
        return false;
    }
    path_ = path;
    start_ = counter;
    // The rate is at least 1, so Seconds never divides by zero.
    counts_per_second_ = std::max<uint32_t>(counts_per_second, 1);
    return true;
}

// Seconds is the time since Start in the machine's counter time. For example, with start_ 1000,
// counter 61000 and 60000 counts per second, the result is 60000 / 60000 = 1.0 s.
double GifRecording::Seconds(uint64_t counter) const {
    return static_cast<double>(counter - start_) / counts_per_second_;
}

void GifRecording::Frame(const Machine& m, const QImage& surface, uint64_t counter) {
    if (!recording()) return;
    if (!options_.whole_device) {
        recorder_->frame(gif::screen_indices(m), Seconds(counter));
        return;
    }
    // A surface of another format or size is skipped without a frame. The span below reads exactly
    // WINDOW_WIDTH × WINDOW_HEIGHT 32-bit values.
    if (surface.format() != QImage::Format_RGB32 || surface.width() != WINDOW_WIDTH ||
        surface.height() != WINDOW_HEIGHT)
        return;
    // The surface's rows are whole 32-bit pixels with no padding.
    const auto* pixels = reinterpret_cast<const uint32_t*>(surface.constBits());
    recorder_->frame_rgb(
        std::span<const uint32_t>(pixels, std::size_t(WINDOW_WIDTH) * WINDOW_HEIGHT),
        Seconds(counter));
}

bool GifRecording::Stop(uint64_t counter, QString& error) {
    // With no recorder, Stop returns false and leaves error untouched.
    if (!recorder_) return false;
    std::string reason;
    const bool written = recorder_->close(Seconds(counter), reason);
    // The recorder is released whether or not close succeeded. After Stop, recording() is false
    // either way.
    recorder_.reset();
    if (!written) error = QString::fromStdString(reason);
    return written;
}

} // namespace orv::frontend
