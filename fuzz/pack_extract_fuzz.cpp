// Fuzz target: a pack file as orvpack extract writes it out, into a folder of its own
// beside a sibling folder "outside". Nothing may appear outside the target folder;
// a failed extraction leaves the folder as it was; a successful one holds exactly
// the pack's entries with their data; and a pack of safe, distinct paths extracted
// into a new folder always succeeds.
//
// Byte 4 of the header is ignored by the reader, so it chooses the set-up here:
//   bit 0: the target folder exists already, holding a file "keep" and a link "up"
//          to the folder outside;
//   bit 1: existing files are overwritten.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "lib/pack/pack_extract.h"
#include "lib/pack/pack_reader.h"
#include "fuzz/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string KEEP_TEXT = "kept";

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "%s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every name below folder, relative, with '/' after each folder; links are not
// followed.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::string name = it->path().lexically_relative(folder).string();
        if (it->is_directory() && !it->is_symlink()) name += '/';
        names.insert(name);
    }
    return names;
}

void write_file(const std::string& path, const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fs::path base = orv::fuzz::temp_folder() + "extract";
    const fs::path outside = base / "outside";
    const fs::path target = base / "target";
    const std::string pack = (base / "fuzz.pac").string();
    std::error_code error;
    fs::remove_all(base, error);
    fs::create_directories(outside);
    write_file(pack, data, size);

    const uint8_t options = size > 4 ? data[4] : 0;
    const bool existing = options & 1;
    const bool overwrite = options & 2;
    if (existing) {
        fs::create_directory(target);
        std::ofstream(target / "keep", std::ios::binary) << KEEP_TEXT;
        fs::create_directory_symlink("../outside", target / "up");
    }
    const std::set<std::string> before = listing(target);

    const orv::pack::ExtractResult result =
        orv::pack::extract_pack(pack, target.string(), overwrite);

    // Nothing beside the target folder, nothing in the folder outside.
    const std::set<std::string> beside = listing(base);
    for (const std::string& name : beside)
        if (name != "fuzz.pac" && name != "outside/" && name != "target" && name != "target/" &&
            name.rfind("target/", 0) != 0)
            fail("a name appeared beside the target folder", name);
    if (!fs::is_empty(outside)) fail("something was written outside the target folder");
    if (read_whole(pack) != std::string(reinterpret_cast<const char*>(data), size))
        fail("the pack file was changed");

    const orv::pack::PackIndex index = orv::pack::read_pack_index(pack);
    if (!result.error.empty()) {
        if (!existing && fs::exists(fs::symlink_status(target)))
            fail("a failed extraction left the new folder behind", result.error);
        if (existing && listing(target) != before)
            fail("a failed extraction changed the folder", result.error);
        if (existing && read_whole(target / "keep") != KEEP_TEXT)
            fail("a failed extraction changed an existing file", result.error);
        if (existing || !index.complete) return 0;
        // A complete pack of safe, distinct paths into a new folder must extract.
        std::set<std::string> paths;
        std::set<std::string> folders;
        for (const auto& entry : index.entries) {
            const orv::pack::SafePath path = orv::pack::safe_device_path(entry.device_path);
            if (!path.problem.empty()) return 0;
            std::string joined;
            for (std::size_t i = 0; i < path.components.size(); ++i) {
                joined += (i ? "/" : "") + path.components[i];
                if (i + 1 < path.components.size()) folders.insert(joined);
            }
            if (!paths.insert(joined).second) return 0;
        }
        for (const std::string& folder : folders)
            if (paths.count(folder)) return 0;
        fail("a good pack was refused", result.error);
    }

    // Success: each entry is a file with its data, and there is nothing else but the
    // folders on the way and what was there before.
    if (!index.complete) fail("an incomplete pack was extracted");
    std::map<std::string, std::string> expected;
    std::set<std::string> allowed = before;
    for (const auto& entry : index.entries) {
        const orv::pack::SafePath path = orv::pack::safe_device_path(entry.device_path);
        if (!path.problem.empty()) fail("an unsafe path was extracted", path.problem);
        std::string joined;
        for (std::size_t i = 0; i < path.components.size(); ++i) {
            joined += (i ? "/" : "") + path.components[i];
            if (i + 1 < path.components.size()) allowed.insert(joined + "/");
        }
        if (entry.data_offset > size || entry.length > size - entry.data_offset)
            fail("an entry reaches past the end of the pack");
        if (expected.count(joined)) fail("two entries were extracted to one file", joined);
        expected[joined].assign(reinterpret_cast<const char*>(data) + entry.data_offset,
                                entry.length);
        allowed.insert(joined);
    }
    for (const std::string& name : listing(target))
        if (!allowed.count(name)) fail("an unexpected name in the folder", name);
    for (const auto& [name, contents] : expected) {
        const fs::path file = target / name;
        if (!fs::is_regular_file(fs::symlink_status(file)))
            fail("an entry is not a regular file", name);
        if (read_whole(file) != contents) fail("an entry's data differ", name);
    }
    if (existing && !expected.count("keep") && read_whole(target / "keep") != KEEP_TEXT)
        fail("an existing file not in the pack was changed");
    return 0;
}
