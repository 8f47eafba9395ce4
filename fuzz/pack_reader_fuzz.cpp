// Fuzz target: a pack file as orvpack list and extract read its index. Every entry
// handed back lies inside the file, and a complete index has all counted entries.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/pack/pack_reader.h"
#include "fuzz/temp_folder.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

const std::string& pack_path() {
    static const std::string path = orv::fuzz::temp_folder() + "fuzz.pak";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(pack_path().c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    const orv::pack::PackIndex index = orv::pack::read_pack_index(pack_path());
    if (index.file_size != size && index.readable) fail("wrong file size");
    for (const auto& entry : index.entries)
        if (entry.data_offset > size || entry.length > size - entry.data_offset)
            fail("an entry reaches past the end of the file");
    if (index.complete && index.entries.size() != index.count)
        fail("complete, but not every counted entry is there");
    if (index.readable && !index.complete && index.problem.empty())
        fail("incomplete without a reason");
    return 0;
}
