// skingen: paints the simulator's skin pictures, the face with every key up
// (device.png), the face with every key pressed (pressed.png) and the LCD title
// picture (start.png), and writes them as PNG files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <string_view>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include "generators/skingen/skin_painter.h"
#include "lib/util/atomic_file.h"
#include "lib/util/tool_main.h"

namespace {

// The PNG is encoded in memory, then written atomically.
bool save(const QImage& image, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QByteArray png;
    QBuffer buffer(&png);
    if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") &&
        orv::util::write_file_atomically(
            QFile::encodeName(path).toStdString(),
            std::string_view(png.constData(), static_cast<std::size_t>(png.size())))
            .empty())
        return true;
    std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
    return false;
}

int run(int argc, char** argv) {
    std::string out_dir = "assets/skin";
    CLI::App options("Paints the simulator's skin pictures and writes device.png, pressed.png and "
                     "start.png.",
                     "skingen");
    options.set_version_flag("--version", "skingen " ORV_VERSION);
    options.add_option("--out-dir", out_dir, "the folder to write them to (default assets/skin)")
        ->type_name("DIR");
    options.footer(orv::util::EXIT_STATUS_HELP);
    if (const auto status = orv::util::parse_command_line(options, argc, argv)) return *status;

    // Fonts need a GUI application, but never a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QDir dir(QString::fromStdString(out_dir));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "skingen: cannot create %s\n", out_dir.c_str());
        return orv::util::STATUS_FAILURE;
    }
    using orv::skingen::KeyState;
    const bool ok = save(orv::skingen::paint_face(KeyState::Up), dir, "device.png") &&
                    save(orv::skingen::paint_face(KeyState::Pressed), dir, "pressed.png") &&
                    save(orv::skingen::paint_start(), dir, "start.png");
    return ok ? orv::util::STATUS_SUCCESS : orv::util::STATUS_FAILURE;
}

} // namespace

int main(int argc, char** argv) {
    return orv::util::run_tool("skingen", [&] { return run(argc, argv); });
}
