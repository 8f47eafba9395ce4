// Fuzz target: machine file names, resolved, opened for writing and made the current
// folder. The input is a list of names separated by zero bytes; the first byte of
// each picks what is done with the rest. Nothing may resolve outside the root folder
// and nothing may appear beside it, not even through the link to the folder above
// that lies inside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "vm/file_state.h"
#include "vm/system_library.h"
#include "syslib/machine_paths.h"
#include "syslib/system_functions.h"
#include "fuzz/temp_folder.h"
#include "vm/host.h"
#include "vm/machine.h"

namespace {

namespace fs = std::filesystem;

class FuzzHost : public orv::Host {
public:
    uint64_t time_stamp() override { return 0x12345678; }
    orv::LocalTime local_time() override { return {}; }
};

constexpr uint16_t NAME_ADDRESS = 0x2000;
constexpr uint16_t MODE_ADDRESS = 0x3000;

struct Folders {
    std::string outer; // holds the root and nothing else
    std::string root;  // ends with '/'
};

const Folders& folders() {
    static const Folders made = [] {
        const std::string outer = orv::fuzz::temp_folder() + "outer";
        Folders f{outer, outer + "/root/"};
        fs::create_directories(f.root + "data/deeper");
        return f;
    }();
    return made;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void check_inside(const std::string& path, const char* what) {
    const std::string& root = folders().root;
    // The root itself, named as a file, comes without its final '/'.
    if (path == root.substr(0, root.size() - 1)) return;
    if (path.compare(0, root.size(), root) != 0)
        fail(std::string(what) + " outside the root: " + path);
}

// Empties the root but for its fixed folders, and puts the link back.
void reset_root() {
    const Folders& f = folders();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(f.root, error))
        if (entry.path().filename() != "data") fs::remove_all(entry.path(), error);
    for (const auto& entry : fs::directory_iterator(f.root + "data/deeper", error))
        fs::remove_all(entry.path(), error);
    fs::create_directory_symlink(f.outer, f.root + "up", error);
}

void put_string(orv::Machine& m, uint16_t address, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        orv::write8(m, static_cast<uint16_t>(address + i), static_cast<uint8_t>(text[i]));
    orv::write8(m, static_cast<uint16_t>(address + text.size()), 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const Folders& f = folders();
    reset_root();
    auto host = std::make_unique<FuzzHost>();
    auto m = std::make_unique<orv::Machine>();
    m->host = host.get();
    m->files.root_folder = f.root;
    m->files.current_folder = f.root;

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    int operations = 0;
    while (at < input.size() && operations++ < 16) {
        std::size_t end = input.find('\0', at);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view item = input.substr(at, end - at);
        at = end + 1;
        if (item.empty()) continue;
        const uint8_t pick = static_cast<uint8_t>(item[0]) % 4;
        const std::string_view name = item.substr(1, 300);
        switch (pick) {
        case 0:
        case 1: {
            const auto kind = pick == 0 ? orv::PathKind::File : orv::PathKind::Folder;
            if (const auto path = orv::ResolveMachinePath(m->files, name, kind))
                check_inside(*path, "a name resolved");
            break;
        }
        case 2: // open for writing, which creates the file
            put_string(*m, NAME_ADDRESS, name);
            put_string(*m, MODE_ADDRESS, "w");
            m->a = NAME_ADDRESS;
            orv::push_a(*m);
            m->a = MODE_ADDRESS;
            orv::push_a(*m);
            orv::FileOpen(*m);
            orv::pop(*m);
            orv::close_all_files(*m);
            break;
        case 3:
            put_string(*m, NAME_ADDRESS, name);
            m->a = NAME_ADDRESS;
            orv::push_a(*m);
            orv::ChangeFolder(*m);
            orv::pop(*m);
            check_inside(m->files.current_folder, "the current folder");
            break;
        }
    }
    orv::close_all_files(*m);

    std::error_code error;
    for (const auto& entry : fs::directory_iterator(f.outer, error))
        if (entry.path().filename() != "root")
            fail("made beside the root: " + entry.path().string());
    return 0;
}
