// pelliard --watch: the program file is watched, and when a build has written it anew
// the simulator reopens it as the Open command would (same root folder and settings).
// A build may write the file in place or write another and rename it over the old
// one, which drops the file from the watch; so its folder is watched too and the file
// is watched again whenever it is there. After a change the watcher waits until the
// file has rested for a while, then loads it only when its contents changed and it is
// a valid program. A half-written file is passed over without a message: the rest of
// its writing changes it again, and the watcher tries again then.
#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace orv::frontend {

class Simulator;

class ProgramWatcher : public QObject {
public:
    // How long the file must rest after its last change before it is loaded.
    static constexpr int QUIET_MILLISECONDS = 300;

    // path: the program's file, loaded already (its contents count as seen).
    ProgramWatcher(Simulator& simulator, const QString& path,
                   int quiet_milliseconds = QUIET_MILLISECONDS);

    const QString& path() const { return path_; }
    // Programs opened since the watch began.
    int reloads() const { return reloads_; }

private:
    // A change of the file or its folder: the file is watched again and the wait
    // starts afresh.
    void Changed();
    // The file has rested: loads it when it is new and valid.
    void Settled();

    Simulator& simulator_;
    QString path_;
    QFileSystemWatcher watcher_;
    QTimer quiet_;
    QByteArray loaded_; // the contents opened last
    int reloads_ = 0;
};

} // namespace orv::frontend
