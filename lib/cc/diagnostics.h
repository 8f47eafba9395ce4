// Errors and warnings of the compiler, with their position in a source file, and
// the text they are printed as: "file:line:column: error: message", the source
// line and a caret under the column. A warning names the option that turns it off:
// "file:line:column: warning: message [-Wname]".
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::cc {

// The warnings, one row each: the name of its -W option and what it reports.
// clang-format off
#define ORV_CC_WARNINGS(X)                                                                         \
    X(ArrayBounds,             "array-bounds",                                                     \
      "a constant index outside an array")                                                         \
    X(BoolCompare,             "bool-compare",                                                     \
      "a truth value compared with a number it never equals")                                      \
    X(Format,                  "format",                                                           \
      "a format whose conversions do not match its values")                                        \
    X(Uninitialized,           "uninitialized",                                                    \
      "a local variable read before any value is set")                                             \
    X(UnusedVariable,          "unused-variable",                                                  \
      "a local variable that is never read")                                                       \
    X(IncompatiblePointerTypes, "incompatible-pointer-types",                                       \
      "pointers to different types mixed")                                                         \
    X(IntConversion,           "int-conversion",                                                   \
      "an integer and a pointer mixed without a cast")                                             \
    X(Cpp,                     "cpp",                                                              \
      "#warning in the source")                                                                    \
    X(FrameSpace,              "frame-space",                                                      \
      "little of the data area left for call frames")
// clang-format on

enum class Warning : uint8_t {
#define ORV_CC_WARNING_NAME(name, ...) name,
    ORV_CC_WARNINGS(ORV_CC_WARNING_NAME)
#undef ORV_CC_WARNING_NAME
};

struct WarningInfo {
    std::string_view name; // as in -Wname and -Wno-name
    std::string_view what;
};

inline constexpr WarningInfo kWarnings[] = {
#define ORV_CC_WARNING_ROW(name, option, what) {option, what},
    ORV_CC_WARNINGS(ORV_CC_WARNING_ROW)
#undef ORV_CC_WARNING_ROW
};

constexpr const WarningInfo& warning_info(Warning w) { return kWarnings[static_cast<size_t>(w)]; }

// Which warnings are reported, and how: the -W options.
struct WarningOptions {
    std::set<Warning> disabled; // -Wno-NAME
    bool none = false;          // -w: no warning at all
    bool as_errors = false;     // -Werror: every warning reported is an error
};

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
    bool is_warning = false; // a warning, perhaps made an error by -Werror
    Warning warning = Warning::ArrayBounds;
};

class Diagnostics {
public:
    // Registers a file and its text; gives its index for SourcePos.
    int add_file(const std::string& name, const std::string& text);
    const std::string& file_name(int file) const;

    void set_warning_options(WarningOptions options) { options_ = std::move(options); }

    void error(SourcePos pos, std::string message);
    // Reported unless the options turn it off; an error under -Werror.
    void warning(Warning kind, SourcePos pos, std::string message);

    // Errors in the source. Warnings made errors by -Werror are counted apart: they
    // fail the run but do not stop the later stages, which may find more.
    int error_count() const { return errors_; }
    int warnings_as_errors() const { return promoted_; }
    int warning_count() const { return warnings_; }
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
    WarningOptions options_;
    int errors_ = 0;
    int promoted_ = 0;
    int warnings_ = 0;
};

} // namespace orv::cc
