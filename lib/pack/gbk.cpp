// Text conversion through the C library's iconv.
#include "lib/pack/gbk.h"

#include <cerrno>
#include <iconv.h>

namespace orv::pack {

namespace {

std::optional<std::string> convert(const char* to, const char* from, std::string_view input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string output;
    char buffer[256];
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    bool ok = true;
    while (true) {
        char* out = buffer;
        size_t out_left = sizeof buffer;
        // A null input flushes any shift state once all input is taken.
        const size_t result = in_left > 0 ? iconv(cd, &in, &in_left, &out, &out_left)
                                          : iconv(cd, nullptr, nullptr, &out, &out_left);
        output.append(buffer, sizeof buffer - out_left);
        if (result != static_cast<size_t>(-1)) {
            if (in_left == 0 && out == buffer) break;
            if (in_left == 0) continue;
        } else if (errno != E2BIG) {
            ok = false; // EILSEQ or EINVAL: not representable, or cut short
            break;
        }
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return output;
}

} // namespace

std::optional<std::string> utf8_to_gbk(std::string_view text) {
    return convert("GBK", "UTF-8", text);
}

std::optional<std::string> gbk_to_utf8(std::string_view bytes) {
    return convert("UTF-8", "GBK", bytes);
}

} // namespace orv::pack
