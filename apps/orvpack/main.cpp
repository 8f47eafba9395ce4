// orvpack: builds, lists and extracts pack files from the command line.
//
//   orvpack build PROJECT.tvl -o OUT.pac
//   orvpack create -o OUT.pac FILE[:DEVICE_FOLDER]...
//   orvpack list FILE.pac
//   orvpack extract FILE.pac [-C DIR] [--force]
//
// Exit status: 0 success, 1 failure (nothing written), 2 usage error.
#include "lib/pack/device_path.h"
#include "lib/pack/pack_entry.h"
#include "lib/pack/pack_extract.h"
#include "lib/pack/pack_reader.h"
#include "lib/pack/pack_writer.h"
#include "lib/pack/project_file.h"
#include "lib/util/atomic_file.h"
#include "lib/util/gbk.h"
#include "lib/util/tool_main.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace orv::pack;

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "orvpack: %s\n", message.c_str());
    return orv::util::STATUS_FAILURE;
}

void warn(const std::string& message) {
    std::fprintf(stderr, "orvpack: warning: %s\n", message.c_str());
}

// The device path as UTF-8 for the terminal; bytes that are not GBK are shown as \xNN.
std::string printable(const std::string& device_path) {
    if (std::optional<std::string> text = orv::util::gbk_to_utf8(device_path)) return *text;
    std::string shown;
    for (const char c : device_path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown.push_back(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    return shown;
}

// Checks the entries, builds their device paths and writes the pack.
int write_entries(const std::vector<ProjectLine>& lines, const std::string& out) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<PackItem> items;
    for (const ProjectLine& line : lines) {
        const EntryCheck check = make_entry(line.host_path);
        if (check.problem != EntryProblem::none) {
            return fail(line.host_path + ": " + entry_problem_reason(check.problem));
        }
        rows.emplace_back(line.device_folder, check.entry.file_name);
        items.push_back({line.host_path, {}});
    }
    if (items.empty()) return fail("no files to pack");
    const DevicePathList paths = build_device_paths(rows);
    if (paths.failed_row) {
        const ProjectLine& line = lines[*paths.failed_row];
        return fail(line.host_path + " in device folder \"" + line.device_folder +
                    "\": " + path_problem_reason(paths.problem));
    }
    for (size_t i = 0; i < items.size(); ++i) items[i].device_path = paths.paths[i];
    for (const auto& [first, second] : duplicate_device_paths(paths.paths)) {
        warn("entries " + std::to_string(first + 1) + " and " + std::to_string(second + 1) +
             " both go to " + printable(paths.paths[second]) +
             "; the later one replaces the earlier on the device, and extract refuses the pack");
    }
    const PackResult result = write_pack(out, items);
    if (!result.ok) return fail(result.failed_file + ": " + result.reason_english);
    return orv::util::STATUS_SUCCESS;
}

int build(const std::string& project, const std::string& out) {
    std::optional<std::vector<ProjectLine>> lines = read_project_file(project);
    if (!lines)
        return fail(project + ": cannot open the project file: " + orv::util::error_text(errno));
    for (ProjectLine& line : *lines) {
        if (line.device_folder.empty()) line.device_folder = default_device_folder(line.host_path);
    }
    return write_entries(*lines, out);
}

int create(const std::vector<std::string>& files, const std::string& out) {
    std::vector<ProjectLine> lines;
    for (const std::string& arg : files) {
        // FILE:FOLDER splits at the last colon; FILE alone takes the default folder.
        const size_t colon = arg.rfind(':');
        if (colon == std::string::npos) {
            lines.push_back({arg, default_device_folder(arg)});
        } else {
            lines.push_back({arg.substr(0, colon), arg.substr(colon + 1)});
        }
    }
    return write_entries(lines, out);
}

int list(const std::string& pack) {
    const PackIndex index = read_pack_index(pack);
    if (!index.readable) return fail(pack + ": " + index.problem);
    for (const PackIndexEntry& entry : index.entries) {
        std::printf("%10u  %s\n", entry.length, printable(entry.device_path).c_str());
    }
    if (!index.complete) return fail(pack + ": incomplete: " + index.problem);
    std::printf("%u entries, %llu bytes, complete\n", index.count,
                static_cast<unsigned long long>(index.file_size));
    return orv::util::STATUS_SUCCESS;
}

int extract(const std::string& pack, const std::string& folder, bool force) {
    const ExtractResult result = extract_pack(pack, folder, force);
    if (result.error.empty()) return orv::util::STATUS_SUCCESS;
    return fail(result.error + "; nothing extracted" +
                (result.file_exists ? " (--force replaces existing files)" : ""));
}

// CLI11 stops at the first usage error. To name them all, the command line is parsed
// with the requirements lifted and unexpected arguments kept, and then checked here:
// a missing command, each missing required option or positional of the command, and
// each argument that was not expected, every one on its own line in CLI11's words,
// then the hint to --help once. --help and its usage lines still show the requirements.
std::optional<int> parse_reporting_every_problem(CLI::App& app, int argc, char** argv) {
    std::vector<CLI::App*> apps = app.get_subcommands(std::function<bool(CLI::App*)>());
    apps.insert(apps.begin(), &app);
    std::vector<std::pair<CLI::App*, CLI::Option*>> required;
    for (CLI::App* command : apps) {
        for (CLI::Option* option : command->get_options()) {
            if (option->get_required()) required.emplace_back(command, option);
        }
    }
    const size_t commands_min = app.get_require_subcommand_min();
    const size_t commands_max = app.get_require_subcommand_max();
    const auto set_lifted = [&](bool lifted) {
        for (const auto& entry : required) entry.second->required(!lifted);
        for (CLI::App* command : apps) command->allow_extras(lifted);
        app.require_subcommand(lifted ? 0 : commands_min, commands_max);
    };

    std::vector<std::string> problems;
    std::string stopped_at; // the message of an error that ended the parse early
    set_lifted(true);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) { // --help or --version
            set_lifted(false);
            app.exit(error);
            return orv::util::STATUS_SUCCESS;
        }
        stopped_at = error.what();
        problems.push_back(stopped_at);
    }
    set_lifted(false);

    const std::vector<CLI::App*> chosen = app.get_subcommands();
    if (chosen.size() < commands_min) problems.push_back(CLI::RequiredError::Subcommand(1).what());
    for (const auto& [command, option] : required) {
        const bool in_use =
            command == &app || std::find(chosen.begin(), chosen.end(), command) != chosen.end();
        // An option left without its value is named by the error that ended the parse.
        const bool named = stopped_at.rfind(option->get_name() + ":", 0) == 0;
        if (in_use && option->count() == 0 && !named)
            problems.push_back(CLI::RequiredError(option->get_name()).what());
    }

    // Unexpected arguments in the order they were given.
    std::vector<std::string> extras = app.remaining(true);
    for (int i = 1; i < argc; ++i) {
        const auto found = std::find(extras.begin(), extras.end(), argv[i]);
        if (found == extras.end()) continue;
        problems.push_back(CLI::ExtrasError(std::vector<std::string>{*found}).what());
        extras.erase(found);
    }
    for (const std::string& extra : extras)
        problems.push_back(CLI::ExtrasError(std::vector<std::string>{extra}).what());

    if (problems.empty()) return std::nullopt;
    for (size_t i = 0; i + 1 < problems.size(); ++i) std::cerr << problems[i] << '\n';
    // The last one with CLI11's own ending, the hint to --help.
    app.exit(CLI::ParseError(problems.back(), CLI::ExitCodes::ExtrasError));
    return orv::util::STATUS_USAGE;
}

int run(int argc, char** argv) {
    CLI::App app("Builds, lists and extracts pack files of device programs and data.", "orvpack");
    app.set_version_flag("--version", "orvpack " ORV_VERSION);
    app.require_subcommand(1);
    app.footer(std::string(orv::util::EXIT_STATUS_HELP) +
               " A failure writes nothing.\n"
               "Device folders use \"/\" or \"\\\"; \"..\", \".\" and empty components are "
               "refused.");

    std::string project, pack, out, folder = ".";
    std::vector<std::string> files;
    bool force = false;

    CLI::App* build_command =
        app.add_subcommand("build", "Pack the files of a project file (.tvl)");
    build_command
        ->add_option("PROJECT", project,
                     "project file; a relative host path in it means the project file's folder")
        ->required();
    build_command->add_option("-o", out, "pack file to write")->required();

    CLI::App* create_command = app.add_subcommand("create", "Pack files named on the command line");
    create_command->footer("A FILE without :DEVICE_FOLDER goes to ORVO (.orv files) or OrvoData; "
                           "FILE: puts it at the device root. FILE:FOLDER splits at the last "
                           "colon.");
    create_command->add_option("-o", out, "pack file to write")->required();
    create_command->add_option("FILE", files, "host file, optionally :DEVICE_FOLDER")->required();

    CLI::App* list_command =
        app.add_subcommand("list", "Print the length and device path of every entry");
    list_command->add_option("PACK", pack, "pack file")->required();

    CLI::App* extract_command = app.add_subcommand(
        "extract", "Extract every entry into a folder, which stands for the device root");
    extract_command->add_option("PACK", pack, "pack file")->required();
    extract_command->add_option("-C", folder, "folder to extract into (default: the current one)");
    extract_command->add_flag("--force", force, "replace files that exist already (else refused)");

    if (const auto status = parse_reporting_every_problem(app, argc, argv)) return *status;

    if (build_command->parsed()) return build(project, out);
    if (create_command->parsed()) return create(files, out);
    if (list_command->parsed()) return list(pack);
    return extract(pack, folder, force);
}

} // namespace

int main(int argc, char** argv) {
    return orv::util::run_tool("orvpack", [&] { return run(argc, argv); });
}
