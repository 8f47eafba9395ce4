// Reading the font data file into the glyph tables.
#include "syslib/fonts.h"

#include <cstdio>

namespace orv {

bool load_font_file(FontTables& tables, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    tables.bytes.fill(0);
    // A short file is not an error: the glyphs it leaves out stay blank. A read
    // error before the first byte (a folder, say) counts as a file that cannot
    // be opened.
    const size_t read = std::fread(tables.bytes.data(), 1, tables.bytes.size(), file);
    const bool failed = read == 0 && std::ferror(file);
    std::fclose(file);
    return !failed;
}

} // namespace orv
