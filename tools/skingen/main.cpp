// skingen: paints the simulator's skin pictures, the face with every key up
// (device.png), the face with every key pressed (pressed.png) and the LCD title
// picture (start.png), and writes them as PNG files.
#include <cstdio>
#include <cstring>
#include <string>

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include "skin_painter.h"

namespace {

constexpr const char* kUsage = R"(usage: skingen [--out-dir DIR]
Paints the simulator's skin pictures and writes device.png, pressed.png and start.png
into DIR (default assets/skin).
)";

bool save(const QImage& image, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::string out_dir = "assets/skin";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--out-dir") == 0 && i + 1 < argc) {
            out_dir = argv[++i];
            continue;
        }
        std::fprintf(stderr, "skingen: unknown argument %s\n", argv[i]);
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Fonts need a GUI application, but never a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QDir dir(QString::fromStdString(out_dir));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "skingen: cannot create %s\n", out_dir.c_str());
        return 1;
    }
    using orv::skingen::KeyState;
    const bool ok = save(orv::skingen::paint_face(KeyState::Up), dir, "device.png") &&
                    save(orv::skingen::paint_face(KeyState::Pressed), dir, "pressed.png") &&
                    save(orv::skingen::paint_start(), dir, "start.png");
    return ok ? 0 : 1;
}
