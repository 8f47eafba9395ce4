// orvpack: builds, lists and extracts pack files from the command line.
//
//   orvpack build PROJECT.tvl -o OUT.pac
//   orvpack create -o OUT.pac FILE[:DEVICE_FOLDER]...
//   orvpack list FILE.pac
//   orvpack extract FILE.pac -C DIR
#include "packer/core/device_path.h"
#include "packer/core/gbk.h"
#include "packer/core/pack_entry.h"
#include "packer/core/pack_extract.h"
#include "packer/core/pack_reader.h"
#include "packer/core/pack_writer.h"
#include "packer/core/project_file.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace orv::pack;

namespace {

constexpr const char* USAGE =
    "usage: orvpack build PROJECT.tvl -o OUT.pac\n"
    "       orvpack create -o OUT.pac FILE[:DEVICE_FOLDER]...\n"
    "       orvpack list FILE.pac\n"
    "       orvpack extract FILE.pac -C DIR\n"
    "A FILE without :DEVICE_FOLDER goes to ORVO (.orv files) or OrvoData.\n";

// Exits with 2 for wrong usage, which keeps it apart from the status 1 that fail returns for
// operational errors.
int usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

// Prints "orvpack: message" to stderr and gives the status 1 for the caller to return.
int fail(const std::string& message) {
    std::fprintf(stderr, "orvpack: %s\n", message.c_str());
    return 1;
}

// Splits the arguments after the command into the value of one option and the rest.
bool take_option(std::vector<std::string>& args, const std::string& option, std::string& value) {
    // Only the first occurrence counts. The option and its value are removed, leaving just
    // positional arguments: {"a.tvl","-o","x.pac"} gives value "x.pac" and args {"a.tvl"}. It
    // returns false when the option is absent or has no value, which the callers treat as a usage
    // error.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != option) continue;
        if (i + 1 >= args.size()) return false;
        value = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return true;
    }
    return false;
}

// Checks the entries, builds their device paths and writes the pack.
int write_entries(const std::vector<ProjectLine>& lines, const std::string& out) {
    // rows and items grow in step, so index i in the device path list refers to items[i].
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<PackItem> items;
    for (const ProjectLine& line : lines) {
        // The first entry with a problem stops the whole run before write_pack is reached.
        const EntryCheck check = make_entry(line.host_path);
        if (check.problem != EntryProblem::none) {
            return fail(line.host_path + ": " +
                        entry_problem_message(check.entry.file_name, check.problem));
        }
        rows.emplace_back(line.device_folder, check.entry.file_name);
        items.push_back({line.host_path, {}});
    }
    if (items.empty()) return fail("no files to pack");
    // Device paths are built from all rows together. A nonzero failed_row aborts with the message
    // from build_device_paths.
    const DevicePathList paths = build_device_paths(rows);
    if (paths.failed_row) return fail(paths.message);
    for (size_t i = 0; i < items.size(); ++i) items[i].device_path = paths.paths[i];
    const PackResult result = write_pack(out, items);
    // A failure names the file being written at the time, followed by the reason.
    if (!result.ok) return fail(result.failed_file + ": " + result.reason);
    return 0;
}

int build(std::vector<std::string> args) {
    std::string out;
    if (!take_option(args, "-o", out) || args.size() != 1) return usage();
    std::optional<std::vector<ProjectLine>> lines = read_project_file(args[0]);
    if (!lines) return fail(args[0] + ": cannot open the project file");
    for (ProjectLine& line : *lines) {
        // Project lines with no device folder take the default for their host path, the same rule
        // create uses for FILE without a folder.
        if (line.device_folder.empty()) line.device_folder = default_device_folder(line.host_path);
    }
    return write_entries(*lines, out);
}

int create(std::vector<std::string> args) {
    std::string out;
    if (!take_option(args, "-o", out) || args.empty()) return usage();
    std::vector<ProjectLine> lines;
    for (const std::string& arg : args) {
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

// The device path as UTF-8 for the terminal; bytes that are not GBK are shown as \xNN.
std::string printable(const std::string& device_path) {
    // If the whole path converts from GBK it is printed as UTF-8. Otherwise a byte such as 0xB0 is
    // shown as "\xB0" and printable ASCII is kept as it is.
    if (std::optional<std::string> text = gbk_to_utf8(device_path)) return *text;
    std::string shown;
    for (const char c : device_path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown.push_back(c);
        } else {
            char escape[8];
            // The 8-byte buffer holds the four characters of "\xNN" plus the terminating NUL.
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    return shown;
}

int list(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage();
    // readable and complete are separate: the entries that could be read are listed first, and an
    // incomplete index still ends in failure.
    const PackIndex index = read_pack_index(args[0]);
    if (!index.readable) return fail(args[0] + ": " + index.problem);
    for (const PackIndexEntry& entry : index.entries) {
        std::printf("%10u  %s\n", entry.length, printable(entry.device_path).c_str());
    }
    if (!index.complete) return fail(args[0] + ": incomplete: " + index.problem);
    std::printf("%u entries, %llu bytes, complete\n", index.count,
                static_cast<unsigned long long>(index.file_size));
    return 0;
}

int extract(std::vector<std::string> args) {
    std::string folder;
    if (!take_option(args, "-C", folder) || args.size() != 1) return usage();
    // An empty string means success; any other text is the error, which is reported with ";
    // nothing extracted" appended.
    const std::string error = extract_pack(args[0], folder);
    if (!error.empty()) return fail(error + "; nothing extracted");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    // args holds only what follows the command word, which is what each command parses.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "build") return build(args);
    if (command == "create") return create(args);
    if (command == "list") return list(args);
    if (command == "extract") return extract(args);
    // Help is recognised only in the command position, prints to stdout and exits with 0.
    if (command == "-h" || command == "--help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    return usage();
}
