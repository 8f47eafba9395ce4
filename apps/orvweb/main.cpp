// orvweb: writes a program, and optionally a pack of its files, as one HTML page that
// runs it in a web browser from disk, with no server.
//
//   orvweb PROGRAM.orv -o game.html [--pack FILES.pac] [--title TEXT]
//
// The page is the web build's export-template.html (web/ beside the executable) with
// the font data (mrvsim.dat beside the executable) and the files in it.
#include "apps/orvweb/export_page.h"
#include "lib/pack/pack_reader.h"
#include "lib/util/atomic_file.h"
#include "lib/util/installed_file.h"
#include "lib/util/tool_main.h"
#include "vm/loader.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Prints the message and returns the failure status, so each check can end run with return
// fail(...).
int fail(const std::string& message) {
    std::fprintf(stderr, "orvweb: %s\n", message.c_str());
    return orv::util::STATUS_FAILURE;
}

// The whole file, or nullopt with errno set (a folder fails with EISDIR).
std::optional<std::string> read_whole_file(const std::string& path) {
    // Binary mode keeps the bytes as they are; the loop appends 64 KiB chunks until fread gives 0.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
    // fclose may change errno, so the read's errno is kept and put back for cannot_read to report.
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        errno = error;
        return std::nullopt;
    }
    return bytes;
}

std::vector<uint8_t> as_bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Reads errno when called, so it must come straight after the failed read_whole_file, before
// anything else can change errno.
std::string cannot_read(const std::string& path) {
    return path + ": cannot read the file: " + orv::util::error_text(errno);
}

int run(int argc, char** argv) {
    std::string program_path, output, pack_path;
    std::optional<std::string> title;
    CLI::App app("Writes a Morvane program as one HTML page that runs it in a web browser, "
                 "opened from disk with no server and no network. With --pack, the page "
                 "installs the pack's files into its own storage in the browser the first "
                 "time it opens, and keeps what the program saves there.",
                 "orvweb");
    app.set_version_flag("--version", "orvweb " ORV_VERSION);
    app.add_option("PROGRAM.orv", program_path, "the program to put in the page")->required();
    app.add_option("-o", output, "the HTML file to write")->type_name("FILE")->required();
    app.add_option("--pack", pack_path, "a pack (.pac) of the files the program uses")
        ->type_name("FILE");
    app.add_option("--title", title,
                   "the page's title and heading (default: the program's file name)")
        ->type_name("TEXT");
    app.footer(std::string(orv::util::EXIT_STATUS_HELP) +
               " A failure writes nothing.\n"
               "The page is made from web/export-template.html and mrvsim.dat beside orvweb, "
               "which the web build (target web_page) puts there.");
    // A set status (help, version or a bad argument) ends the tool with it; only an empty result
    // goes on to build the page.
    if (const auto status = orv::util::parse_command_line(app, argc, argv)) return *status;

    orv::web::Bundle bundle;
    const std::optional<std::string> program = read_whole_file(program_path);
    if (!program) return fail(cannot_read(program_path));
    bundle.program = as_bytes(*program);
    // The header is checked before any other file is read, so a wrong program is refused first.
    if (!orv::header_is_valid(bundle.program.data(), bundle.program.size())) {
        return fail(program_path +
                    ": not a Morvane program (needs 16 bytes starting with \"ORV\" and 0x12)");
    }
    // Only the last path component is kept, e.g. "games/snake.orv" gives "snake.orv", also the
    // default title.
    bundle.name = std::filesystem::path(program_path).filename().string();
    bundle.title = title ? *title : bundle.name;

    if (!pack_path.empty()) {
        // The pack's index is checked for being readable and complete before the whole file is
        // read; the page carries the pack's raw bytes.
        const orv::pack::PackIndex index = orv::pack::read_pack_index(pack_path);
        if (!index.readable) return fail(pack_path + ": " + index.problem);
        if (!index.complete) return fail(pack_path + ": damaged pack: " + index.problem);
        const std::optional<std::string> pack = read_whole_file(pack_path);
        if (!pack) return fail(cannot_read(pack_path));
        bundle.pack = as_bytes(*pack);
    }

    const std::string template_path = orv::util::installed_file("web/export-template.html");
    const std::optional<std::string> page = read_whole_file(template_path);
    // A missing template gets its own message saying how to build it, not the errno text.
    if (!page) {
        return fail(template_path +
                    ": cannot read the page template; build the web page first (target "
                    "web_page, which needs Emscripten)");
    }
    const std::string font_path = orv::util::installed_file("mrvsim.dat");
    const std::optional<std::string> font = read_whole_file(font_path);
    if (!font) return fail(cannot_read(font_path));
    bundle.font = as_bytes(*font);

    // Each input is read and checked before this point, and output is written only after the
    // template is filled.
    const std::optional<std::string> filled = orv::web::fill_template(*page, bundle);
    if (!filled) {
        return fail(template_path + ": not a page template (no " +
                    std::string(orv::web::BUNDLE_PLACEHOLDER) + " in it)");
    }
    return orv::util::write_output("orvweb", output, *filled) ? orv::util::STATUS_SUCCESS
                                                              : orv::util::STATUS_FAILURE;
}

} // namespace

int main(int argc, char** argv) {
    return orv::util::run_tool("orvweb", [&] { return run(argc, argv); });
}
