// Applying the runner's host options to the headless host and the machine's files.
#include "apps/orvrun/host_options.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "lib/headless/key_script.h"

namespace orv::run {

namespace {

// The absolute, symlink-free form of an existing folder, ending with '/'.
std::optional<std::string> root_folder_from(const std::string& folder) {
    // canonical needs the folder to exist and resolves symlinks and "..". An empty folder means
    // the current one.
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::canonical(folder.empty() ? "." : folder, error);
    // An error covers a missing path; is_directory then refuses a regular file.
    if (error || !std::filesystem::is_directory(path, error)) return std::nullopt;
    std::string text = path.string();
    // The trailing '/' lets file names be appended directly; the filesystem root already ends with
    // one.
    if (text.back() != '/') text += '/';
    return text;
}

} // namespace

bool configure_host(Machine& m, HeadlessHost& host, const Options& options) {
    // The rate is set unconditionally, so the caller's default rate applies when the option is
    // absent.
    host.set_counts_per_second(options.instructions_per_second);
    if (!options.keys.empty()) {
        std::string error;
        // Command-line scripts were already checked by the parser, and launch arguments by the
        // adapter, but a refusal is still reported here.
        auto keys = parse_key_script(options.keys, error);
        if (!keys) {
            std::fprintf(stderr, "orvrun: --keys: %s\n", error.c_str());
            return false;
        }
        host.set_key_script(std::move(*keys));
    }
    if (!options.clock.empty()) {
        const std::optional<LocalTime> start = parse_clock(options.clock);
        if (!start) {
            std::fprintf(stderr,
                         "orvrun: --clock: not a date and time \"YYYY-MM-DD HH:MM:SS\": %s\n",
                         options.clock.c_str());
            return false;
        }
        host.set_clock_start(*start);
    }
    if (!options.choose_file.empty()) {
        std::error_code error;
        host.set_chosen_file(std::filesystem::absolute(options.choose_file, error).string());
    }
    // The root is checked last. On a refusal, the rate, key script, clock and chosen file set
    // above stay applied to the host.
    const std::optional<std::string> root = root_folder_from(options.root);
    if (!root) {
        std::fprintf(stderr, "orvrun: --root: not a folder: %s\n", options.root.c_str());
        return false;
    }
    // The program starts in its root, so the current folder and the root are the same at first.
    m.files.root_folder = *root;
    m.files.current_folder = *root;
    return true;
}

} // namespace orv::run
