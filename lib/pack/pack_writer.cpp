// The pack writer.
#include "lib/pack/pack_writer.h"

#include "lib/pack/device_path.h"
#include "lib/pack/pack_format.h"
#include "lib/util/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::pack {

namespace {

constexpr size_t PIECE_SIZE = 64 * 1024;

// A failure whose reason reads the same in both languages (a system error).
PackResult failure(const std::string& file, const std::string& reason) {
    // A system error text has no separate translation, so the same reason fills both language
    // fields.
    return PackResult{false, file, reason, reason};
}

// Closes a descriptor when the scope ends.
struct FileCloser {
    int fd;
    // A descriptor of -1 is skipped, so the closer can hold a failed open without closing
    // anything.
    ~FileCloser() {
        if (fd >= 0) close(fd);
    }
};

// Appends one entry: its header, then the host file's bytes in pieces.
PackResult write_entry(util::AtomicFile& pack, const std::string& target, const PackItem& item) {
    // A single host file's bytes leave the pack only through pack.write; a failure there is blamed
    // on the pack target, while a failure reading the host file is blamed on the host path.
    const int fd = open(item.host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(item.host_path, util::error_text(errno));
    FileCloser closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0) return failure(item.host_path, util::error_text(errno));
    // Directories, devices and other non-regular files are refused, reported with the text for
    // EISDIR.
    if (!S_ISREG(info.st_mode)) return failure(item.host_path, util::error_text(EISDIR));
    // The entry's length field has 32 bits, so a larger file could not be described.
    if (static_cast<uint64_t>(info.st_size) > 0xFFFFFFFFu) {
        return failure(item.host_path, util::error_text(EFBIG));
    }
    const auto length = static_cast<uint32_t>(info.st_size);

    uint8_t header[PACK_ENTRY_HEADER_SIZE] = {};
    store_u32(header, length);
    // The header was zero-filled, so at most PACK_PATH_FIELD path bytes are copied and the rest of
    // the field stays zero. A path that fills the field has no terminator, which the reader's
    // strnlen allows.
    std::memcpy(header + 4, item.device_path.data(),
                std::min(item.device_path.size(), PACK_PATH_FIELD));
    if (!pack.write(header, sizeof header)) return failure(target, pack.error());

    // The buffer is the smaller of 64 KiB and the file length, with at least one byte. A 100-byte
    // file gets a 100-byte buffer; a 1 MiB file gets 65536 bytes.
    std::vector<char> piece(std::min<size_t>(PIECE_SIZE, std::max<uint32_t>(length, 1)));
    uint32_t left = length;
    // Exactly the length from fstat is copied, so bytes added to the file after it was opened are
    // not read and the header's length stays true.
    while (left > 0) {
        const ssize_t got = read(fd, piece.data(), std::min<size_t>(piece.size(), left));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failure(item.host_path, util::error_text(errno));
        // End of file before the recorded length: the header already promised more bytes, so the
        // whole pack must fail.
        if (got == 0) {
            return PackResult{false, item.host_path, "文件在打包时变短了",
                              "the file became shorter while it was packed"};
        }
        if (!pack.write(piece.data(), static_cast<size_t>(got)))
            return failure(target, pack.error());
        left -= static_cast<uint32_t>(got);
    }
    return {};
}

} // namespace

// The steps run in order: count limit, temporary file, header, entries, commit. Any early return
// skips the commit, so the target is replaced only after every entry has been written.
PackResult write_pack(const std::string& target, const std::vector<PackItem>& items) {
    // The entry count field has 16 bits; more entries could not be read back.
    if (items.size() > 0xFFFF) {
        return PackResult{false, target, "文件太多, 一个包最多65535个文件",
                          "more than 65535 files; a pack holds at most 65535"};
    }
    util::AtomicFile pack(target);
    if (!pack.open()) return failure(target, pack.error());

    uint8_t header[PACK_HEADER_SIZE] = {};
    std::memcpy(header, PACK_MAGIC, sizeof PACK_MAGIC);
    // The cast is lossless because the count was checked to fit 16 bits.
    store_u16(header + PACK_COUNT_OFFSET, static_cast<uint32_t>(items.size()));
    if (!pack.write(header, sizeof header)) return failure(target, pack.error());

    for (const PackItem& item : items) {
        PackResult result = write_entry(pack, target, item);
        if (!result.ok) return result; // the AtomicFile removes the temporary file
    }
    if (!pack.commit()) return failure(target, pack.error());
    return {};
}

} // namespace orv::pack
