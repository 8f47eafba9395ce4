// Fuzz target: a project file of the pack builder. Relative host paths come back
// with the project file's folder in front of them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/pack/project_file.h"
#include "fuzz/temp_folder.h"

namespace {

const std::string& folder() { return orv::fuzz::temp_folder(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = folder() + "fuzz.tvl";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    const auto lines = orv::pack::read_project_file(path);
    if (!lines) {
        std::fprintf(stderr, "a project file that exists was not read\n");
        std::abort();
    }
    for (const auto& line : *lines)
        if (line.host_path.empty()) {
            std::fprintf(stderr, "an entry without a host path\n");
            std::abort();
        }
    return 0;
}
