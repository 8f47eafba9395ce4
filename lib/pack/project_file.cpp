// Reading and writing project files.
#include "lib/pack/project_file.h"

#include "lib/util/atomic_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace orv::pack {

namespace {

// Hands out the lines of a text one by one; past the end every line is empty.
class LineReader {
public:
    explicit LineReader(std::string text) : text_(std::move(text)) {}
    std::string next() {
        if (position_ >= text_.size()) return {};
        size_t end = text_.find('\n', position_);
        if (end == std::string::npos) end = text_.size();
        std::string line = text_.substr(position_, end - position_);
        position_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

private:
    std::string text_;
    size_t position_ = 0;
};

// The project file's folder, or nothing for a bare name: then the project lies
// in the current folder and relative paths already mean it.
std::filesystem::path project_folder(const std::string& project_path) {
    return std::filesystem::path(project_path).parent_path();
}

// A host path as the project file keeps it: relative to the project's folder, both
// taken as absolute paths with "." and ".." worked out on the text. The reader
// undoes this on the text as well, so a folder reached through a symbolic link
// gives back the same path. Absolute when there is no relative form (another root).
std::string stored_host_path(const std::filesystem::path& folder, const std::string& host) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(host, error);
    if (error || folder.empty()) return host;
    const std::filesystem::path normal = absolute.lexically_normal();
    const std::filesystem::path relative = normal.lexically_relative(folder);
    return relative.empty() ? normal.string() : relative.string();
}

} // namespace

std::optional<std::vector<ProjectLine>> read_project_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    LineReader reader(std::string(std::istreambuf_iterator<char>(file), {}));
    const std::filesystem::path folder = project_folder(path);
    std::vector<ProjectLine> lines;
    for (std::string host = reader.next(); !host.empty(); host = reader.next()) {
        if (!std::filesystem::path(host).is_absolute())
            host = (folder / host).lexically_normal().string();
        lines.push_back({host, reader.next()});
    }
    return lines;
}

std::string write_project_file(const std::string& path, const std::vector<ProjectLine>& lines) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(path, error);
    folder = error ? std::filesystem::path() : folder.lexically_normal().parent_path();
    std::string text;
    for (const ProjectLine& line : lines) {
        text += stored_host_path(folder, line.host_path) + "\r\n" + line.device_folder + "\r\n";
    }
    util::AtomicFile file(path);
    if (!file.open() || !file.write(text.data(), text.size()) || !file.commit())
        return file.error();
    return {};
}

} // namespace orv::pack
