// Fuzz target: the simulator's settings file orvo.ini, read through the simulator's
// own reader: the frequency and the working folder.
// Then the two values are written back as the simulator does at exit, and a second
// reading must give them unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <QFile>
#include <QString>

#include "apps/pelliard/settings.h"
#include "fuzz/temp_folder.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // A name of its own for every input: QSettings keeps recently used files cached
    // and would not see a rewrite of the same size within its time resolution.
    static uint64_t runs = 0;
    const std::string path = orv::fuzz::temp_folder() + "orvo" + std::to_string(runs++) + ".ini";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    const QString name = QFile::decodeName(path.c_str());

    uint32_t frequency = 0;
    std::optional<QString> directory;
    {
        orv::frontend::SimulatorSettings settings(name);
        frequency = settings.frequency();
        directory = settings.directory();

        // At exit the simulator writes the working folder; at start-up, a frequency it
        // had to measure. Both must read back as written.
        if (frequency == 0) frequency = 2400;
        settings.set_frequency(frequency);
        settings.set_directory(directory.value_or(QStringLiteral("/home/user/games")));
        if (!settings.save()) {
            std::remove(path.c_str());
            return 0; // a file QSettings cannot parse is not rewritten
        }
    }
    {
        const orv::frontend::SimulatorSettings again(name);
        if (again.frequency() != frequency) fail("the frequency did not read back");
        if (again.directory() != directory.value_or(QStringLiteral("/home/user/games")))
            fail("the working folder did not read back");
    }
    std::remove(path.c_str());
    return 0;
}
