// icongen: draws the desktop icons of pelliard and tovelpack and writes them as a
// hicolor icon theme tree: <out>/hicolor/<n>x<n>/apps/<name>.png for every size and
// <out>/hicolor/scalable/apps/<name>.svg.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <string_view>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>

#include "generators/icongen/icon_design.h"
#include "generators/icongen/icon_render.h"
#include "lib/util/atomic_file.h"
#include "lib/util/tool_main.h"

namespace {

using orv::icongen::Icon;

// mkpath creates every missing parent folder and also succeeds when the folder already exists, so
// a second run into the same tree works.
bool make_folder(const QString& path) {
    if (QDir().mkpath(path)) return true;
    std::fprintf(stderr, "icongen: cannot create %s\n", qPrintable(path));
    return false;
}

// The PNG is encoded in memory, then written atomically.
bool write_png(const QImage& image, const QString& path) {
    // The PNG is encoded into memory first, so an encoding failure leaves no file behind; an empty
    // string from write_file_atomically is treated as success, as every call here checks.
    QByteArray png;
    QBuffer buffer(&png);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") &&
           orv::util::write_file_atomically(
               QFile::encodeName(path).toStdString(),
               std::string_view(png.constData(), static_cast<std::size_t>(png.size())))
               .empty();
}

bool write_icon(const Icon& icon, const QDir& out) {
    const QString name = QString::fromStdString(icon.name);
    // One PNG per listed size; %1 appears twice and takes the one argument, so size 48 writes
    // hicolor/48x48/apps/<name>.png.
    for (const int size : orv::icongen::ICON_SIZES) {
        const QString folder = out.filePath(QStringLiteral("hicolor/%1x%1/apps").arg(size));
        // The first failure stops this icon; files already written stay where they are.
        if (!make_folder(folder)) return false;
        const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".png");
        if (!write_png(orv::icongen::paint_icon(icon, size), path)) {
            std::fprintf(stderr, "icongen: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    // The SVG is written last, once every PNG size has succeeded.
    const QString folder = out.filePath(QStringLiteral("hicolor/scalable/apps"));
    if (!make_folder(folder)) return false;
    const std::string path =
        (folder + QStringLiteral("/") + name + QStringLiteral(".svg")).toStdString();
    if (!orv::util::write_file_atomically(path, orv::icongen::svg_text(icon)).empty()) {
        std::fprintf(stderr, "icongen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int run(int argc, char** argv) {
    // A relative default, so it is resolved against the current folder.
    std::string out_dir = "assets/icons";
    CLI::App options("Draws the icons of pelliard and tovelpack as a hicolor icon theme tree.",
                     "icongen");
    options.set_version_flag("--version", "icongen " ORV_VERSION);
    options
        .add_option("--out-dir", out_dir,
                    "the folder to write hicolor/ into (default assets/icons)")
        ->type_name("DIR");
    options.footer(orv::util::EXIT_STATUS_HELP);
    // When parse_command_line hands back a status, the tool exits with it before anything is
    // drawn.
    if (const auto status = orv::util::parse_command_line(options, argc, argv)) return *status;

    const QDir out(QString::fromStdString(out_dir));
    // && stops at the first failing icon, so tovelpack is not drawn when pelliard could not be
    // written.
    const bool ok = write_icon(orv::icongen::pelliard_icon(), out) &&
                    write_icon(orv::icongen::tovelpack_icon(), out);
    return ok ? orv::util::STATUS_SUCCESS : orv::util::STATUS_FAILURE;
}

} // namespace

int main(int argc, char** argv) {
    return orv::util::run_tool("icongen", [&] { return run(argc, argv); });
}
