// Resolving machine names to host paths below the root folder.
#include "syslib/machine_paths.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "syslib/file_state.h"
#include "vm/machine.h"

namespace orv {

namespace {

std::optional<std::string> convert(const char* to, const char* from, std::string_view text) {
    if (text.empty()) return std::string();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(text.size() * 4 + 4, '\0');
    char* in_ptr = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    const bool flushed = iconv(cd, nullptr, nullptr, &out_ptr, &out_left) != std::size_t(-1);
    iconv_close(cd);
    if (result == std::size_t(-1) || in_left != 0 || !flushed) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

bool is_gbk_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Splits a machine name at "\" (after "/" was folded into it). A GBK character is two
// bytes and its second byte may be 0x5C, which is then no separator.
std::vector<std::string> split_machine_name(std::string_view name) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '\\') {
            parts.emplace_back();
        } else if (is_gbk_lead_byte(c) && i + 1 < name.size()) {
            parts.back() += name.substr(i, 2);
            ++i;
        } else {
            parts.back() += static_cast<char>(c);
        }
    }
    return parts;
}

// Components of an absolute host path, empty ones dropped.
void append_host_components(std::string_view path, std::vector<std::string>& out) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
}

// Applies one component: "" and "." stay, ".." climbs (never above "/").
void apply_component(std::vector<std::string>& stack, const std::string& part) {
    if (part.empty() || part == ".") return;
    if (part == "..") {
        if (!stack.empty()) stack.pop_back();
        return;
    }
    stack.push_back(part);
}

std::string join_components(const std::vector<std::string>& stack) {
    std::string path;
    for (const std::string& part : stack) path += "/" + part;
    return path.empty() ? "/" : path;
}

bool is_valid_folder(std::string_view folder) {
    return !folder.empty() && folder.front() == '/' && folder.back() == '/';
}

} // namespace

std::optional<std::string> read_machine_string(const Machine& m, uint16_t address,
                                               std::size_t max_length) {
    std::string text;
    for (std::size_t i = 0; i <= max_length; ++i) {
        const uint8_t c = read8(m, static_cast<uint16_t>(address + i));
        if (c == 0) return text;
        text += static_cast<char>(c);
    }
    return std::nullopt;
}

std::optional<std::string> gbk_to_utf8(std::string_view gbk) {
    return convert("UTF-8", "GBK", gbk);
}

std::optional<std::string> utf8_to_gbk(std::string_view utf8) {
    return convert("GBK", "UTF-8", utf8);
}

std::optional<std::string> ResolveMachinePath(const FileState& files, std::string_view name,
                                              PathKind kind) {
    const std::string& root = files.root_folder;
    // Without a proper root nothing is confined, so nothing is opened at all.
    if (!is_valid_folder(root) || !is_valid_folder(files.current_folder)) return std::nullopt;
    if (files.current_folder.compare(0, root.size(), root) != 0) return std::nullopt;
    if (name.size() > MACHINE_NAME_MAX) return std::nullopt;

    std::string folded(name);
    for (char& c : folded)
        if (c == '/') c = '\\';
    const bool absolute = !folded.empty() && folded.front() == '\\';
    std::vector<std::string> parts = split_machine_name(absolute ? folded.substr(1) : folded);
    if (kind == PathKind::File && parts.back().empty() && !folded.empty()) return std::nullopt;

    const std::string& base = absolute ? root : files.current_folder;
    std::string joined = base;
    std::vector<std::string> stack;
    append_host_components(base, stack);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::optional<std::string> part = gbk_to_utf8(parts[i]);
        if (!part || part->find('\0') != std::string::npos || part->find('/') != std::string::npos)
            return std::nullopt;
        joined += (i ? "/" : "") + *part;
        apply_component(stack, *part);
    }
    if (joined.size() + 1 > HOST_PATH_MAX) return std::nullopt;

    std::string normalised = join_components(stack);
    if (kind == PathKind::Folder && normalised.back() != '/') normalised += '/';
    if (normalised.size() + 1 > NORMALISED_PATH_MAX) return std::nullopt;
    // Inside the root: the root itself (as a folder) or anything below it.
    const std::string as_folder = normalised.back() == '/' ? normalised : normalised + '/';
    if (as_folder.compare(0, root.size(), root) != 0) return std::nullopt;
    return normalised;
}

std::string last_path_component(std::string_view host_path) {
    if (host_path.empty() || host_path.front() != '/') return {};
    std::vector<std::string> parts;
    std::vector<std::string> stack;
    append_host_components(host_path, parts);
    for (const std::string& part : parts) apply_component(stack, part);
    return stack.empty() ? std::string() : stack.back();
}

} // namespace orv
