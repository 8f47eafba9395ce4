// Reading and writing project files.
#include "lib/pack/project_file.h"

#include "lib/util/atomic_file.h"

#include <fstream>
#include <iterator>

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

// The project file's folder with its trailing slash, or nothing for a bare name:
// then the project lies in the current folder and relative paths already mean it.
std::string project_folder(const std::string& project_path) {
    const size_t slash = project_path.rfind('/');
    return slash == std::string::npos ? std::string() : project_path.substr(0, slash + 1);
}

} // namespace

std::optional<std::vector<ProjectLine>> read_project_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    LineReader reader(std::string(std::istreambuf_iterator<char>(file), {}));
    const std::string folder = project_folder(path);
    std::vector<ProjectLine> lines;
    for (std::string host = reader.next(); !host.empty(); host = reader.next()) {
        if (host.front() != '/') host.insert(0, folder);
        lines.push_back({host, reader.next()});
    }
    return lines;
}

std::string write_project_file(const std::string& path, const std::vector<ProjectLine>& lines) {
    std::string text;
    for (const ProjectLine& line : lines) {
        text += line.host_path + "\r\n" + line.device_folder + "\r\n";
    }
    util::AtomicFile file(path);
    if (!file.open() || !file.write(text.data(), text.size()) || !file.commit())
        return file.error();
    return {};
}

} // namespace orv::pack
