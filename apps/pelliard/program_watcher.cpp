// Watching the program file for --watch.
#include "apps/pelliard/program_watcher.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "apps/pelliard/simulator.h"
#include "vm/loader.h"

namespace orv::frontend {

namespace {

// The whole file, or nothing when it cannot be read.
std::optional<QByteArray> file_contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

} // namespace

ProgramWatcher::ProgramWatcher(Simulator& simulator, const QString& path, int quiet_milliseconds)
    : simulator_(simulator), path_(QFileInfo(path).absoluteFilePath()) {
    loaded_ = file_contents(path_).value_or(QByteArray());
    quiet_.setSingleShot(true);
    quiet_.setInterval(quiet_milliseconds);
    connect(&quiet_, &QTimer::timeout, this, &ProgramWatcher::Settled);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &ProgramWatcher::Changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &ProgramWatcher::Changed);
    watcher_.addPath(QFileInfo(path_).absolutePath());
    if (QFileInfo::exists(path_)) watcher_.addPath(path_);
}

void ProgramWatcher::Changed() {
    if (!watcher_.files().contains(path_) && QFileInfo::exists(path_)) watcher_.addPath(path_);
    quiet_.start();
}

void ProgramWatcher::Settled() {
    const std::optional<QByteArray> contents = file_contents(path_);
    // The folder changes for other files too (the program's own data files): only new
    // contents of the program file count.
    if (!contents || *contents == loaded_) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(contents->constData());
    if (!header_is_valid(bytes, static_cast<std::size_t>(contents->size()))) return;
    if (!simulator_.ReopenProgram(path_)) return;
    loaded_ = *contents;
    ++reloads_;
}

} // namespace orv::frontend
