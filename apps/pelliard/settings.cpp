// Reading and writing orvo.ini.
#include "apps/pelliard/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace orv::frontend {

namespace {

// QSettings in IniFormat reads "CPU/Frequency" as key Frequency in section [CPU]; the other keys
// split into section and key the same way.
const QString FREQUENCY_KEY = QStringLiteral("CPU/Frequency");
const QString DIRECTORY_KEY = QStringLiteral("ROM/Directory");
const QString INTERLACED_KEY = QStringLiteral("Display/Interlaced");
const QString BLACK_AND_WHITE_KEY = QStringLiteral("Display/BlackAndWhite");
const QString ZOOM_KEY = QStringLiteral("Display/Zoom");

// "true" or "false"; anything else is the default.
bool flag(const QSettings& settings, const QString& key) {
    // Surrounding spaces and letter case do not matter, so " TRUE " reads as true. An absent key
    // gives an empty string, and "yes" or "1" match nothing, so each of these reads as false.
    return settings.value(key).toString().trimmed().compare(QStringLiteral("true"),
                                                            Qt::CaseInsensitive) == 0;
}

// O_EXCL makes open fail when the file already exists, so an existing file is never truncated. A
// failed open is ignored. The path is returned so the call can sit in the member initializer and
// run before QSettings opens the file.
const QString& created(const QString& path) {
    // Like CREATE_NEW: make the file only when there is none.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) ::close(fd);
    return path;
}

} // namespace

// Worked example: " -12ab" skips the space, takes the minus sign, reads 12, stops at 'a' and
// returns 2^32−12 = 4294967284. Larger values wrap modulo 2^32, so "4294967297" gives 1. Empty
// text, a lone sign or text starting with a letter all give 0.
uint32_t profile_integer(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i].unicode() - u'0');
    return negative ? 0u - value : value;
}

SimulatorSettings::SimulatorSettings(const QString& path)
    : settings_(created(path), QSettings::IniFormat) {}

// An absent key gives an empty string, which reads as 0; StartUp treats 0 as "measure the rate".
uint32_t SimulatorSettings::frequency() const {
    return profile_integer(settings_.value(FREQUENCY_KEY).toString());
}

// Rates above 2^31−1 are written negative: 3000000000 becomes "-1294967296". profile_integer reads
// that back as 3000000000.
void SimulatorSettings::set_frequency(uint32_t mhz) {
    // Written as "%d" writes it.
    settings_.setValue(FREQUENCY_KEY, QString::number(static_cast<int32_t>(mhz)));
}

std::optional<QString> SimulatorSettings::directory() const {
    // contains() keeps an empty value apart from an absent key: "Directory=" gives an empty
    // string, not nothing.
    if (!settings_.contains(DIRECTORY_KEY)) return std::nullopt;
    return settings_.value(DIRECTORY_KEY).toString();
}

void SimulatorSettings::set_directory(const QString& folder) {
    settings_.setValue(DIRECTORY_KEY, folder);
}

// sync() writes pending changes and rereads the file; status() then reports an access or format
// error.
bool SimulatorSettings::save() {
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

// The comparison is exact, so only the very same double matches: 1.5 matches, 1.4999 does not.
std::optional<double> zoom_factor(double factor) {
    for (const double known : ZOOM_FACTORS)
        if (factor == known) return known;
    return std::nullopt;
}

// Unlike SimulatorSettings, the file is not made in advance.
WindowSettings::WindowSettings(const QString& path) : settings_(path, QSettings::IniFormat) {}

bool WindowSettings::interlaced() const { return flag(settings_, INTERLACED_KEY); }

void WindowSettings::set_interlaced(bool on) {
    settings_.setValue(INTERLACED_KEY, on ? QStringLiteral("true") : QStringLiteral("false"));
}

bool WindowSettings::black_and_white() const { return flag(settings_, BLACK_AND_WHITE_KEY); }

void WindowSettings::set_black_and_white(bool on) {
    settings_.setValue(BLACK_AND_WHITE_KEY, on ? QStringLiteral("true") : QStringLiteral("false"));
}

double WindowSettings::zoom() const {
    bool number = false;
    // "abc" fails to parse and gives 1. "2.5" parses but is not a known factor, so it also gives
    // 1.
    const double factor = settings_.value(ZOOM_KEY).toString().trimmed().toDouble(&number);
    return number ? zoom_factor(factor).value_or(1.0) : 1.0;
}

void WindowSettings::set_zoom(double factor) {
    // An unknown factor leaves the stored value as it was.
    if (zoom_factor(factor)) settings_.setValue(ZOOM_KEY, QString::number(factor));
}

bool WindowSettings::save() {
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

} // namespace orv::frontend
