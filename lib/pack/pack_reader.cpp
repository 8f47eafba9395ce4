// Walks the entry headers of a pack file without reading the data.
#include "lib/pack/pack_reader.h"

#include "lib/pack/device_path.h"
#include "lib/pack/pack_format.h"
#include "lib/util/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace orv::pack {

// Opening at the end (ios::ate) lets tellg give the file size at once. Every later check compares
// offsets with that size, so a cut-short file is caught without reading any entry data. On failure
// the index returned so far is kept, with problem set and complete false.
PackIndex read_pack_index(const std::string& path) {
    PackIndex index;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        index.problem = util::error_text(errno);
        return index;
    }
    index.file_size = static_cast<uint64_t>(file.tellg());
    file.seekg(0);
    uint8_t header[PACK_HEADER_SIZE];
    // A file shorter than the 18-byte header fails the read. Only the four magic bytes are
    // compared; the 12 bytes after them are not checked.
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) ||
        std::memcmp(header, PACK_MAGIC, sizeof PACK_MAGIC) != 0) {
        index.problem = "not a pack file";
        return index;
    }
    index.readable = true;
    index.count = load_u16(header + PACK_COUNT_OFFSET);

    uint64_t position = PACK_HEADER_SIZE;
    for (uint32_t i = 0; i < index.count; ++i) {
        uint8_t entry[PACK_ENTRY_HEADER_SIZE];
        file.seekg(static_cast<std::streamoff>(position));
        // Testing against file_size first gives a cut-short header a clear message rather than
        // relying on the stream failing.
        if (position + sizeof entry > index.file_size ||
            !file.read(reinterpret_cast<char*>(entry), sizeof entry)) {
            index.problem = "entry " + std::to_string(i + 1) + " of " +
                            std::to_string(index.count) + " is missing: the file is cut short";
            return index;
        }
        PackIndexEntry item;
        item.length = load_u32(entry);
        const char* field = reinterpret_cast<const char*>(entry + 4);
        // strnlen stops at the field's end, so a path that fills the whole field without a zero
        // byte is still taken whole.
        item.device_path.assign(field, strnlen(field, PACK_PATH_FIELD));
        item.data_offset = position + sizeof entry;
        // The sums are 64-bit, so a u32 length cannot wrap. Example: the first entry starts at 18,
        // its data at 82; a length of 100 puts the next entry at 182. The check at 476 keeps
        // data_offset within file_size, so the subtraction in the message cannot underflow.
        if (item.data_offset + item.length > index.file_size) {
            index.problem = "entry " + std::to_string(i + 1) + " claims " +
                            std::to_string(item.length) + " bytes but the file ends after " +
                            std::to_string(index.file_size - item.data_offset);
            return index;
        }
        position = item.data_offset + item.length;
        index.entries.push_back(std::move(item));
    }
    // Trailing bytes leave complete false even though every counted entry was read.
    if (position != index.file_size) {
        index.problem = std::to_string(index.file_size - position) + " bytes follow the last entry";
        return index;
    }
    index.complete = true;
    return index;
}

} // namespace orv::pack
