// Loading, starting, resetting and closing programs.
#include "vm/loader.h"

#include <cstring>

#include "vm/host.h"
#include "vm/step.h"

namespace orv {

// Only NotValid depends on the origin. The messages are string literals, so the returned views
// never dangle.
std::string_view load_message(LoadResult result, LoadOrigin origin) {
    switch (result) {
    case LoadResult::Loaded: return {};
    case LoadResult::CannotOpen: return "无法打开Morvane文件!";
    case LoadResult::NotValid:
        return origin == LoadOrigin::Dialog ? "不是有效的ORV文件!" : "不是有效的Morvane文件!";
    }
    return {};
}

// The && short-circuits, so memcmp never reads a buffer shorter than HEADER_SIZE.
bool header_is_valid(const uint8_t* bytes, std::size_t count) {
    return count >= HEADER_SIZE && std::memcmp(bytes, ORV_MAGIC, sizeof ORV_MAGIC) == 0;
}

LoadResult load_program(Machine& m, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return LoadResult::CannotOpen;
    uint8_t header[HEADER_SIZE];
    // A file shorter than 16 bytes gives a smaller got, which header_is_valid rejects.
    const std::size_t got = std::fread(header, 1, HEADER_SIZE, file);
    if (!header_is_valid(header, got)) {
        // The file is closed here only on failure. On success load_image closes it.
        std::fclose(file);
        return LoadResult::NotValid;
    }
    // load_image rewinds to offset 0, so the header lands in the image as well, and code starts at
    // CODE_START.
    load_image(m, file);
    start_program(m);
    return LoadResult::Loaded;
}

LoadResult load_program(Machine& m, const uint8_t* bytes, std::size_t count) {
    if (!header_is_valid(bytes, count)) return LoadResult::NotValid;
    // The running program is closed only after the header test passes, so bad bytes leave it
    // running.
    if (m.running) close_program(m);
    // With count 0x90000, for example, only the first 0x80000 bytes are copied.
    const std::size_t length = count > IMAGE_SIZE ? IMAGE_SIZE : count;
    std::memcpy(m.image.data(), bytes, length);
    m.image_length = static_cast<uint32_t>(length);
    m.program_loaded = true;
    start_program(m);
    return LoadResult::Loaded;
}

void load_image(Machine& m, std::FILE* file) {
    if (m.running) close_program(m);
    long length = 0;
    // If the seek or ftell fails, length ends up 0 or -1 and is clamped to 0. Nothing is read
    // then, yet program_loaded is still set.
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (length < 0) length = 0;
    const std::size_t wanted = length > long(IMAGE_SIZE) ? IMAGE_SIZE : std::size_t(length);
    const std::size_t got = std::fread(m.image.data(), 1, wanted, file);
    std::fclose(file);
    // image_length counts the bytes actually read, which can be fewer than wanted.
    m.image_length = static_cast<uint32_t>(got);
    m.program_loaded = true;
}

void start_program(Machine& m) {
    m.running = true;
    m.paused = false;
    if (m.host) m.host->reset_presentation();
    initialise_machine(m);
    if (m.host) m.host->set_program_commands_enabled(true);
}

void reset_program(Machine& m) {
    // Unlike start_program, this calls end_program first and leaves the host's program-command
    // state as it is.
    if (!m.program_loaded) return;
    end_program(m);
    m.running = true;
    m.paused = false;
    if (m.host) m.host->reset_presentation();
    initialise_machine(m);
}

void close_program(Machine& m) {
    end_program(m);
    m.running = false;
    m.paused = true;
    if (m.host) {
        // The program commands are disabled and the host is asked to repaint once no program runs.
        m.host->set_program_commands_enabled(false);
        m.host->invalidate_window();
    }
}

} // namespace orv
