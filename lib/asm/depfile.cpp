// The make rule of a --depfile.
#include "lib/asm/depfile.h"

namespace orv::assembler {

std::string make_dependency_rule(const std::string& target, const std::vector<std::string>& files) {
    const auto escaped = [](const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '#' || c == '\\') out += '\\';
            if (c == '$') out += '$';
            out += c;
        }
        return out;
    };
    std::string rule = escaped(target) + ":";
    for (const std::string& file : files) rule += " " + escaped(file);
    return rule + "\n";
}

} // namespace orv::assembler
