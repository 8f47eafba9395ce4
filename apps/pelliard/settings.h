// The settings file "orvo.ini" in the simulator's root folder: section "CPU" key
// "Frequency" (the counter rate in MHz) and section "ROM" key "Directory" (the working
// folder at the last exit), in the ordinary INI form.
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

// GetPrivateProfileInt's reading of a value: optional spaces and sign, then decimal
// digits up to the first other character, in 32-bit arithmetic.
uint32_t profile_integer(const QString& text);

} // namespace orv::frontend
