// Fuzz target: orvrun's --keys script. What it accepts names known keys held for
// 1 ms or more; what it refuses comes with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/headless/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto keys = orv::run::parse_key_script(script, error);
    if (!keys && error.empty()) {
        std::fprintf(stderr, "refused without a reason\n");
        std::abort();
    }
    if (keys)
        for (const auto& key : *keys)
            if (key.host_key == 0 || key.hold_ms < 1) {
                std::fprintf(stderr, "accepted an unknown key or an empty hold\n");
                std::abort();
            }
    return 0;
}
