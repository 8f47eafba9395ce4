// Errors and warnings of the compiler, with their position in a source file, and
// the text they are printed as: "file:line:column: error: message", the source
// line and a caret under the column.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace orv::cc {

// A position in a source file. file indexes Diagnostics::files.
struct SourcePos {
    int file = 0;
    int line = 0; // 1-based; 0 for a file as a whole
    int column = 0;
};

struct Diagnostic {
    bool error = true; // false: a warning
    SourcePos pos;
    std::string message;
};

class Diagnostics {
public:
    // Registers a file and its text; gives its index for SourcePos.
    int add_file(const std::string& name, const std::string& text);
    const std::string& file_name(int file) const;

    void error(SourcePos pos, std::string message);
    void warning(SourcePos pos, std::string message);

    int error_count() const { return errors_; }
    const std::vector<Diagnostic>& all() const { return list_; }

    // The report of one diagnostic: the position line, the source line and a caret.
    std::string format(const Diagnostic& d) const;
    std::string format_all() const;

private:
    struct File {
        std::string name;
        std::vector<std::string> lines;
    };
    std::vector<File> files_;
    std::vector<Diagnostic> list_;
    int errors_ = 0;
};

} // namespace orv::cc
