// The settings file "orvo.ini" in the simulator's root folder: section "CPU" key
// "Frequency" (the counter rate in MHz) and section "ROM" key "Directory" (the working
// folder at the last exit), in the ordinary INI form. The window's own choices (the
// display options and the zoom) live apart in "pelliard.ini" beside it, so that
// orvo.ini holds only those two keys.
#pragma once

#include <QSettings>
#include <QString>
#include <cstdint>
#include <optional>

namespace orv::frontend {

class SimulatorSettings {
public:
    // Creates the file, empty, when it does not exist yet; an existing file is left as
    // it is. A file that cannot be created leaves every value at its default.
    explicit SimulatorSettings(const QString& path);

    // "Frequency" read as an integer (leading sign and digits, 32-bit); 0 when the key
    // is absent, empty or not a number.
    uint32_t frequency() const;
    void set_frequency(uint32_t mhz);

    // "Directory", or nothing when the key is absent.
    std::optional<QString> directory() const;
    void set_directory(const QString& folder);

    // Writes pending changes to the file; false when that failed.
    bool save();

private:
    QSettings settings_;
};

// The factors the window may be shown at; 1 is the device picture's own size.
inline constexpr double ZOOM_FACTORS[] = {1.0, 1.5, 2.0, 3.0};

// "pelliard.ini": section "Display", keys "Interlaced" and "BlackAndWhite" ("true" or
// "false") and "Zoom" (one of ZOOM_FACTORS, written "1.5"). A missing or unusable value
// reads as the default: off, off, 1.
class WindowSettings {
public:
    explicit WindowSettings(const QString& path);

    bool interlaced() const;
    void set_interlaced(bool on);
    bool black_and_white() const;
    void set_black_and_white(bool on);
    double zoom() const;
    // A factor that is not one of ZOOM_FACTORS is not written.
    void set_zoom(double factor);

    // Writes pending changes to the file; false when that failed.
    bool save();

private:
    QSettings settings_;
};

// factor when it is one of ZOOM_FACTORS, else nothing.
std::optional<double> zoom_factor(double factor);

// GetPrivateProfileInt's reading of a value: optional spaces and sign, then decimal
// digits up to the first other character, in 32-bit arithmetic.
uint32_t profile_integer(const QString& text);

} // namespace orv::frontend
