// File functions: three slots of host file streams behind the handles 0x80-0x82,
// opened with the program's mode strings on names confined to the root folder, and
// the current folder that relative names resolve against.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "syslib/file_state.h"
#include "syslib/machine_paths.h"
#include "syslib/system_functions.h"
#include "vm/host.h"
#include "vm/machine.h"

namespace orv {

namespace {

constexpr uint32_t FAILED = 0xFFFFFFFFu; // -1: the position-style functions' failure
constexpr uint8_t FIRST_HANDLE = 0x80;

struct ModeEntry {
    std::string_view program;
    const char* host;
};

// Files are always opened in binary: no translation of line ends.
constexpr ModeEntry kModes[] = {
    {"r", "rb"},   {"rb", "rb"},   {"r+", "rb+"}, {"rb+", "rb+"}, {"w", "wb"},   {"wb", "wb"},
    {"w+", "wb+"}, {"wb+", "wb+"}, {"a", "ab"},   {"ab", "ab"},   {"a+", "ab+"}, {"ab+", "ab+"},
};

const char* host_mode(std::string_view program_mode) {
    for (const ModeEntry& mode : kModes)
        if (mode.program == program_mode) return mode.host;
    return nullptr;
}

// The open stream a handle argument names, or nullptr. Only the low 8 bits count;
// 0x83 passes the range test but its slot never opens.
std::FILE* stream_of(const Machine& m, uint32_t handle) {
    const uint8_t low = static_cast<uint8_t>(handle);
    if (low < FIRST_HANDLE || low > FIRST_HANDLE + 3) return nullptr;
    const unsigned slot = low & 3u;
    return slot < FILE_SLOT_COUNT ? m.files.slots[slot] : nullptr;
}

bool is_regular_file(std::FILE* file) {
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

// Opens only regular files: a folder, a device or a pipe under the root is refused
// before it could block or be written through.
std::FILE* open_regular_file(const std::string& path, const char* mode) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return nullptr;
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file && !is_regular_file(file)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

void push_value(Machine& m, uint32_t value) {
    m.a = value;
    push_a(m);
}

// Moves count bytes between the stream and machine memory from address on; the
// block wraps past 0xFFFF. Returns the number of bytes moved.
template <typename Transfer>
uint32_t transfer_block(Machine& m, uint16_t address, uint32_t count, Transfer transfer) {
    uint32_t done = 0;
    while (done < count) {
        const uint16_t at = static_cast<uint16_t>(address + done);
        const uint32_t run = std::min<uint32_t>(count - done, MEMORY_SIZE - at);
        const std::size_t moved = transfer(m.memory.data() + at, run);
        done += static_cast<uint32_t>(moved);
        if (moved < run) break;
    }
    return done;
}

} // namespace

void FileOpen(Machine& m) {
    const uint16_t mode_address = static_cast<uint16_t>(pop(m));
    const uint16_t name_address = static_cast<uint16_t>(pop(m));
    m.a = 0;

    const std::optional<std::string> mode_text = read_machine_string(m, mode_address, 3);
    const char* mode = mode_text ? host_mode(*mode_text) : nullptr;
    if (!mode) return push_a(m);

    const std::optional<std::string> name = read_machine_string(m, name_address, MACHINE_NAME_MAX);
    const std::optional<std::string> path =
        name ? ResolveMachinePath(m.files, *name, PathKind::File) : std::nullopt;

    unsigned slot = 0;
    while (slot < FILE_SLOT_COUNT && m.files.slots[slot]) ++slot;
    if (slot == FILE_SLOT_COUNT || !path) return push_a(m);

    std::FILE* file = open_regular_file(*path, mode);
    if (!file) return push_a(m);
    m.files.slots[slot] = file;
    push_value(m, FIRST_HANDLE + slot);
}

void FileClose(Machine& m) {
    const uint32_t handle = pop(m);
    if (stream_of(m, handle)) {
        std::fclose(m.files.slots[handle & 3u]);
        m.files.slots[handle & 3u] = nullptr;
    }
}

void FileRead(Machine& m) {
    std::FILE* file = stream_of(m, pop(m));
    const uint32_t count = pop(m) & 0xFFFFu;
    pop(m); // the record size is not used: count alone gives the bytes
    const uint16_t buffer = static_cast<uint16_t>(pop(m));
    if (!file) return push_value(m, 0);
    push_value(m, transfer_block(m, buffer, count, [file](uint8_t* at, uint32_t n) {
                   return std::fread(at, 1, n, file);
               }));
}

void FileWrite(Machine& m) {
    std::FILE* file = stream_of(m, pop(m));
    const uint32_t count = pop(m) & 0xFFFFu;
    pop(m);
    const uint16_t buffer = static_cast<uint16_t>(pop(m));
    if (!file) return push_value(m, 0);
    push_value(m, transfer_block(m, buffer, count, [file](uint8_t* at, uint32_t n) {
                   return std::fwrite(at, 1, n, file);
               }));
}

void FileSeek(Machine& m) {
    const uint8_t origin = static_cast<uint8_t>(pop(m));
    const int32_t offset = static_cast<int32_t>(pop(m));
    std::FILE* file = stream_of(m, pop(m));
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!file || origin > 2) return push_value(m, FAILED);
    push_value(m, std::fseek(file, offset, kWhence[origin]) == 0 ? 0 : FAILED);
}

void FileTell(Machine& m) {
    std::FILE* file = stream_of(m, pop(m));
    if (!file) return push_value(m, FAILED);
    const long position = std::ftell(file);
    push_value(m, position < 0 ? FAILED : static_cast<uint32_t>(position));
}

void FileAtEnd(Machine& m) {
    std::FILE* file = stream_of(m, pop(m));
    push_value(m, !file || std::feof(file) ? FAILED : 0);
}

void FileRewind(Machine& m) {
    if (std::FILE* file = stream_of(m, pop(m))) std::rewind(file);
}

void FileGetByte(Machine& m) {
    std::FILE* file = stream_of(m, pop(m));
    const int c = file ? std::fgetc(file) : EOF;
    push_value(m, c == EOF ? FAILED : static_cast<uint32_t>(c));
}

void FilePutByte(Machine& m) {
    std::FILE* file = stream_of(m, pop(m));
    const uint8_t byte = static_cast<uint8_t>(pop(m));
    const int c = file ? std::fputc(byte, file) : EOF;
    push_value(m, c == EOF ? FAILED : static_cast<uint32_t>(c));
}

void ChangeFolder(Machine& m) {
    const uint16_t name_address = static_cast<uint16_t>(pop(m));
    const std::optional<std::string> name = read_machine_string(m, name_address, MACHINE_NAME_MAX);
    const std::optional<std::string> path =
        name ? ResolveMachinePath(m.files, *name, PathKind::Folder) : std::nullopt;
    struct stat info {};
    if (!path || stat(path->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return push_value(m, 0);
    m.files.current_folder = *path;
    if (m.host) m.host->working_folder_changed(*path);
    push_value(m, FAILED); // -1: true
}

void ChooseFile(Machine& m) {
    // The dialog comes first; the destination is popped when it has closed.
    std::string chosen;
    const bool picked = m.host && m.host->choose_file(m.files.current_folder, chosen);
    const uint16_t destination = static_cast<uint16_t>(pop(m));

    std::optional<std::string> name;
    if (picked) {
        if (std::FILE* test = open_regular_file(chosen, "rb")) {
            std::fclose(test);
            const std::string last = last_path_component(chosen);
            if (!last.empty()) name = utf8_to_gbk(last);
        }
    }
    if (!name || name->empty() || name->size() > MACHINE_NAME_MAX) {
        write8(m, destination, 0);
        return push_value(m, 0);
    }
    for (std::size_t i = 0; i < name->size(); ++i)
        write8(m, static_cast<uint16_t>(destination + i), static_cast<uint8_t>((*name)[i]));
    write8(m, static_cast<uint16_t>(destination + name->size()), 0);
    push_value(m, FAILED); // -1: a file was chosen
}

} // namespace orv
