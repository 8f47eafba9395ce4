// Reading and writing orvo.ini.
#include "apps/pelliard/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace orv::frontend {

namespace {

const QString FREQUENCY_KEY = QStringLiteral("CPU/Frequency");
const QString DIRECTORY_KEY = QStringLiteral("ROM/Directory");

const QString& created(const QString& path) {
    // Like CREATE_NEW: make the file only when there is none.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) ::close(fd);
    return path;
}

} // namespace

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

uint32_t SimulatorSettings::frequency() const {
    return profile_integer(settings_.value(FREQUENCY_KEY).toString());
}

void SimulatorSettings::set_frequency(uint32_t mhz) {
    // Written as "%d" writes it.
    settings_.setValue(FREQUENCY_KEY, QString::number(static_cast<int32_t>(mhz)));
}

std::optional<QString> SimulatorSettings::directory() const {
    if (!settings_.contains(DIRECTORY_KEY)) return std::nullopt;
    return settings_.value(DIRECTORY_KEY).toString();
}

void SimulatorSettings::set_directory(const QString& folder) {
    settings_.setValue(DIRECTORY_KEY, folder);
}

bool SimulatorSettings::save() {
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

} // namespace orv::frontend
