// File functions: three slots of host file streams behind the handles 0x80-0x82,
// opened with the program's mode strings on names confined to the root folder, and
// the current folder that relative names resolve against.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "vm/file_state.h"
#include "syslib/machine_paths.h"
#include "syslib/system_functions.h"
#include "vm/host.h"
#include "vm/machine.h"

namespace orv {

namespace {

constexpr uint32_t FAILED = 0xFFFFFFFFu; // -1: the position-style functions' failure
constexpr uint8_t FIRST_HANDLE = 0x80;

struct OpenMode {
    std::string_view program;
    const char* host; // for fdopen, agreeing with flags
    int flags;        // for open; a "w" file is truncated only once it is known regular
    bool truncate;
};

constexpr int READ = O_RDONLY;
constexpr int UPDATE = O_RDWR;
constexpr int WRITE_NEW = O_WRONLY | O_CREAT;
constexpr int UPDATE_NEW = O_RDWR | O_CREAT;
constexpr int APPEND = O_WRONLY | O_CREAT | O_APPEND;
constexpr int UPDATE_APPEND = O_RDWR | O_CREAT | O_APPEND;

// Files are always opened in binary: no translation of line ends.
constexpr OpenMode kModes[] = {
    {"r", "rb", READ, false},
    {"rb", "rb", READ, false},
    {"r+", "rb+", UPDATE, false},
    {"rb+", "rb+", UPDATE, false},
    {"w", "wb", WRITE_NEW, true},
    {"wb", "wb", WRITE_NEW, true},
    {"w+", "wb+", UPDATE_NEW, true},
    {"wb+", "wb+", UPDATE_NEW, true},
    {"a", "ab", APPEND, false},
    {"ab", "ab", APPEND, false},
    {"a+", "ab+", UPDATE_APPEND, false},
    {"ab+", "ab+", UPDATE_APPEND, false},
};

const OpenMode* open_mode(std::string_view program_mode) {
    for (const OpenMode& mode : kModes)
        if (mode.program == program_mode) return &mode;
    return nullptr;
}

// The slot a handle argument names when its stream is open, or FILE_SLOT_COUNT. Only
// the low 8 bits count; 0x83 passes the range test but its slot never opens.
unsigned slot_of(const Machine& m, uint32_t handle) {
    const uint8_t low = static_cast<uint8_t>(handle);
    if (low < FIRST_HANDLE || low > FIRST_HANDLE + 3) return FILE_SLOT_COUNT;
    const unsigned slot = low & 3u;
    return slot < FILE_SLOT_COUNT && m.files.slots[slot] ? slot : FILE_SLOT_COUNT;
}

// The open stream a handle argument names, or nullptr.
std::FILE* stream_of(const Machine& m, uint32_t handle) {
    const unsigned slot = slot_of(m, handle);
    return slot < FILE_SLOT_COUNT ? m.files.slots[slot] : nullptr;
}

// The open stream a handle names, ready to move data in one direction; nullptr when
// there is none, its mode does not allow that direction (then the stream is not
// touched at all), or the seek that a change of direction needs fails. The seek to
// where the stream already is writes out pending data before a read and drops read
// data before a write; without it the C library loses what was written (a large
// read resets the write buffer) or writes where the read buffer ends.
std::FILE* stream_for(Machine& m, uint32_t handle, FileDirection direction) {
    const unsigned slot = slot_of(m, handle);
    if (slot == FILE_SLOT_COUNT) return nullptr;
    FileAccess& access = m.files.access[slot];
    std::FILE* file = m.files.slots[slot];
    if (!(direction == FileDirection::Reading ? access.readable : access.writable)) return nullptr;
    if (access.last != direction && access.last != FileDirection::None &&
        std::fseek(file, 0, SEEK_CUR) != 0)
        return nullptr;
    access.last = direction;
    return file;
}

// A regular file that can be read. Opened without blocking, so that a pipe cannot
// hold the program up.
bool is_readable_regular_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return regular;
}

// Opens a machine file below the root without following any link (open_machine_path),
// and only a regular file: a folder, a device or a pipe is refused before anything is
// read, written or truncated; O_NONBLOCK keeps a pipe from blocking the open.
std::FILE* open_machine_file(const FileState& files, const std::string& path,
                             const OpenMode& mode) {
    // Looked at first without opening it (O_PATH): even opening a device can act on it.
    struct stat info {};
    const int probe = open_machine_path(files, path, O_PATH, 0);
    if (probe < 0 && errno != ENOENT) return nullptr;
    if (probe >= 0) {
        const bool regular = fstat(probe, &info) == 0 && S_ISREG(info.st_mode);
        close(probe);
        if (!regular) return nullptr;
    }
    const int fd = open_machine_path(files, path, mode.flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return nullptr;
    const int status = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status < 0 ||
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || (mode.truncate && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, mode.host);
    if (!file) close(fd);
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
    const OpenMode* mode = mode_text ? open_mode(*mode_text) : nullptr;
    if (!mode) return push_a(m);

    const std::optional<std::string> name = read_machine_string(m, name_address, MACHINE_NAME_MAX);
    const std::optional<std::string> path =
        name ? ResolveMachinePath(m.files, *name, PathKind::File) : std::nullopt;

    unsigned slot = 0;
    while (slot < FILE_SLOT_COUNT && m.files.slots[slot]) ++slot;
    if (slot == FILE_SLOT_COUNT || !path) return push_a(m);

    std::FILE* file = open_machine_file(m.files, *path, *mode);
    if (!file) return push_a(m);
    m.files.slots[slot] = file;
    const int access = mode->flags & O_ACCMODE;
    m.files.access[slot] = {access != O_WRONLY, access != O_RDONLY, FileDirection::None};
    push_value(m, FIRST_HANDLE + slot);
}

void FileClose(Machine& m) {
    const unsigned slot = slot_of(m, pop(m));
    if (slot == FILE_SLOT_COUNT) return;
    std::fclose(m.files.slots[slot]);
    m.files.slots[slot] = nullptr;
    m.files.access[slot] = {};
}

void FileRead(Machine& m) {
    const uint32_t handle = pop(m);
    const uint32_t count = pop(m) & 0xFFFFu;
    pop(m); // the record size is not used: count alone gives the bytes
    const uint16_t buffer = static_cast<uint16_t>(pop(m));
    std::FILE* file = stream_for(m, handle, FileDirection::Reading);
    if (!file) return push_value(m, 0);
    push_value(m, transfer_block(m, buffer, count, [file](uint8_t* at, uint32_t n) {
                   return std::fread(at, 1, n, file);
               }));
}

void FileWrite(Machine& m) {
    const uint32_t handle = pop(m);
    const uint32_t count = pop(m) & 0xFFFFu;
    pop(m);
    const uint16_t buffer = static_cast<uint16_t>(pop(m));
    std::FILE* file = stream_for(m, handle, FileDirection::Writing);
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
    std::FILE* file = stream_for(m, pop(m), FileDirection::Reading);
    const int c = file ? std::fgetc(file) : EOF;
    push_value(m, c == EOF ? FAILED : static_cast<uint32_t>(c));
}

void FilePutByte(Machine& m) {
    const uint32_t handle = pop(m);
    const uint8_t byte = static_cast<uint8_t>(pop(m));
    std::FILE* file = stream_for(m, handle, FileDirection::Writing);
    const int c = file ? std::fputc(byte, file) : EOF;
    push_value(m, c == EOF ? FAILED : static_cast<uint32_t>(c));
}

void ChangeFolder(Machine& m) {
    const uint16_t name_address = static_cast<uint16_t>(pop(m));
    const std::optional<std::string> name = read_machine_string(m, name_address, MACHINE_NAME_MAX);
    const std::optional<std::string> path =
        name ? ResolveMachinePath(m.files, *name, PathKind::Folder) : std::nullopt;
    // Reached below the root without a link, like every file opened in it later.
    const int folder = path ? open_machine_path(m.files, *path, O_PATH | O_DIRECTORY, 0) : -1;
    if (folder < 0) return push_value(m, 0);
    close(folder);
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
    // The user may pick a file anywhere, through links too: only its bare name is
    // kept, and the program opens that name below the root like any other.
    if (picked && is_readable_regular_file(chosen)) {
        const std::string last = last_path_component(chosen);
        if (!last.empty()) name = utf8_to_gbk(last);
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
