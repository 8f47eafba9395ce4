// Collecting and formatting the compiler's errors and warnings.
#include "lib/cc/diagnostics.h"

#include "lib/util/diagnostic.h"

namespace orv::cc {

// Splits the text at '\n' and drops one trailing '\r' from each line. The last piece is always
// pushed, so "a\nb\n" gives the three lines "a", "b" and "". The returned index is the file's
// position, which is what SourcePos.file refers to.
int Diagnostics::add_file(const std::string& name, const std::string& text) {
    File f;
    f.name = name;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            f.lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    f.lines.push_back(line);
    files_.push_back(std::move(f));
    return static_cast<int>(files_.size()) - 1;
}

const std::string& Diagnostics::file_name(int file) const {
    static const std::string none = "<command line>";
    // Any index outside the list, including a negative one such as -1 for -D code, reads as
    // "<command line>".
    if (file < 0 || file >= static_cast<int>(files_.size())) return none;
    return files_[file].name;
}

namespace {

// The same message at the same place once is enough (a macro body used twice).
bool reported(const std::vector<Diagnostic>& list, SourcePos pos, const std::string& message) {
    // A linear scan over every diagnostic so far, run once per report.
    for (const auto& d : list)
        if (d.pos.file == pos.file && d.pos.line == pos.line && d.pos.column == pos.column &&
            d.message == message)
            return true;
    return false;
}

} // namespace

void Diagnostics::error(SourcePos pos, std::string message) {
    // A duplicate error is neither stored nor counted.
    if (reported(list_, pos, message)) return;
    list_.push_back({true, pos, std::move(message)});
    ++errors_;
}

void Diagnostics::warning(Warning kind, SourcePos pos, std::string message) {
    // -w and -Wno-NAME are checked first, so a disabled warning is dropped even under -Werror and
    // counts toward neither total.
    if (options_.none || options_.disabled.count(kind) || reported(list_, pos, message)) return;
    // Under -Werror the diagnostic is stored as an error but keeps is_warning, so its suffix still
    // names the option.
    Diagnostic d{options_.as_errors, pos, std::move(message), true, kind};
    list_.push_back(std::move(d));
    if (options_.as_errors)
        ++promoted_;
    else
        ++warnings_;
}

std::string Diagnostics::format(const Diagnostic& d) const {
    std::string message = d.message;
    // For example, a format warning ends in " [-Wformat]", or " [-Werror=format]" when it was
    // promoted.
    if (d.is_warning)
        message += std::string(d.error ? " [-Werror=" : " [-W") +
                   std::string(warning_info(d.warning).name) + "]";
    std::string text =
        util::diagnostic_line(file_name(d.pos.file), d.pos.line, d.pos.column,
                              d.error ? util::Severity::error : util::Severity::warning, message) +
        "\n";
    if (d.pos.file >= 0 && d.pos.file < static_cast<int>(files_.size()) && d.pos.line >= 1 &&
        d.pos.line <= static_cast<int>(files_[d.pos.file].lines.size())) {
        const std::string& line = files_[d.pos.file].lines[d.pos.line - 1];
        text += line + "\n";
        // The caret sits under the column's character; tabs are kept so it lines up.
        std::string pad;
        int col = 1;
        // One pad character is added per code point before the column. For "\tab" at column 3, the
        // pad is a tab then a space, and the caret lands under 'b'.
        for (size_t i = 0; i < line.size() && col < d.pos.column; ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if ((c & 0xC0) == 0x80) continue; // a UTF-8 continuation byte
            pad += c == '\t' ? '\t' : ' ';
            ++col;
        }
        text += pad + "^\n";
    }
    return text;
}

std::string Diagnostics::format_all() const {
    std::string text;
    for (const auto& d : list_) text += format(d);
    return text;
}

} // namespace orv::cc
