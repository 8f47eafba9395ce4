// The fuzz targets' scratch folder: made once per process below /tmp, removed with
// everything in it when the process exits.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orv::fuzz {

// The folder's path, ending with '/'. The first call makes it.
inline const std::string& temp_folder() {
    // Never destroyed, so that it is still there for the removal at exit.
    static const std::string* const folder = [] {
        char pattern[] = "/tmp/orv_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        auto* path = new std::string(std::string(made) + "/");
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(temp_folder(), error);
        });
        return path;
    }();
    return *folder;
}

} // namespace orv::fuzz
