// orvcc: compiles a C source file into a Morvane program (or its assembly text).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/asm/debug_file.h"
#include "lib/asm/depfile.h"
#include "lib/cc/compiler.h"
#include "lib/util/atomic_file.h"
#include "lib/util/installed_file.h"
#include "lib/util/tool_main.h"

namespace {

// Writes data to path through write_output under the tool name orvcc; every caller returns
// STATUS_FAILURE at once when it fails.
bool write_or_report(const std::string& path, std::string_view data) {
    return orv::util::write_output("orvcc", path, data);
}

// The warning a -W value names ("format", "no-format"), if any.
const orv::cc::WarningInfo* named_warning(std::string_view value) {
    // Drops one leading no- and looks the rest up by name in kWarnings, so format and no-format
    // both find the same entry; the pointer is later turned into the warning's index.
    if (value.substr(0, 3) == "no-") value.remove_prefix(3);
    for (const auto& w : orv::cc::kWarnings)
        if (w.name == value) return &w;
    return nullptr;
}

// -W values in the order given: NAME, no-NAME, error, no-error, all.
void apply_warning_options(const std::vector<std::string>& values,
                           orv::cc::WarningOptions& options) {
    // Later values override earlier ones: -Wno-format -Wformat leaves format on, and -Wno-format
    // -Wall turns it on again because all empties the disabled set; error and no-error only set
    // as_errors. Names not found are skipped here, the -W validator having refused them already.
    for (const std::string& v : values) {
        if (v == "error" || v == "no-error") {
            options.as_errors = v == "error";
        } else if (v == "all") {
            options.disabled.clear();
        } else if (const auto* w = named_warning(v)) {
            // The entry's position in kWarnings is taken as its Warning value, so the table and
            // the enum have to stay in the same order.
            const auto kind = static_cast<orv::cc::Warning>(w - orv::cc::kWarnings);
            if (v.substr(0, 3) == "no-")
                options.disabled.insert(kind);
            else
                options.disabled.erase(kind);
        }
    }
}

std::string warnings_help() {
    std::string text = "Warnings are printed as file:line:column: warning: message [-WNAME]; "
                       "each is on unless -Wno-NAME turns it off:\n";
    // Built from kWarnings, so each warning in the table is listed in --help with its name and
    // description.
    for (const auto& w : orv::cc::kWarnings)
        text += "  -W" + std::string(w.name) + ": " + std::string(w.what) + "\n";
    return text;
}

int run(int argc, char** argv) {
    std::string source, output, depfile;
    std::vector<std::string> defines, warnings;
    bool assembly = false, debug = false, no_warnings = false;
    // Only whether the level is above 0 is used (options.optimize), so 1, 2 and 3 act alike.
    int level = 1;
    orv::cc::CompileOptions options;
    CLI::App app("Compiles a C source file into a Morvane program. Without -o the output is "
                 "SOURCE with the extension .orv (.s with -S).",
                 "orvcc");
    app.set_version_flag("--version", "orvcc " ORV_VERSION);
    app.add_option("FILE.c", source, "the C source file")->required();
    app.add_option("-o", output, "the file to write")->type_name("FILE");
    app.add_flag("-S", assembly, "write the assembly text (orvasm syntax) instead of the program");
    app.add_flag("-g", debug,
                 "debugger markers: FUNCTION_MARK and LINE_MARK, OUT.map with the function "
                 "ids, and the debug information OUT.dbg (not with -S; docs/debug-info.md)");
    app.add_option("-I", options.include_dirs,
                   "look for #include files in DIR too (before the folder of morvane.h, "
                   "which is always searched)")
        ->type_name("DIR")
        ->allow_extra_args(false);
    app.add_option("-D", defines, "define a macro: NAME (as 1) or NAME=VALUE")
        ->type_name("NAME[=VALUE]")
        ->allow_extra_args(false);
    app.add_option("-O", level,
                   "-O0: no immediate forms, short constants or clean-up (for comparison)")
        ->type_name("LEVEL")
        ->check(CLI::Range(0, 3));
    app.add_option("-W", warnings,
                   "-WNAME turns a warning on, -Wno-NAME off; -Werror makes every warning an "
                   "error; -Wall turns all on")
        ->type_name("NAME")
        ->allow_extra_args(false)
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                // An empty string accepts the value; any other string is the error message CLI11
                // reports for it.
                if (v == "error" || v == "no-error" || v == "all" || named_warning(v)) return {};
                return "unknown warning -W" + v;
            },
            ""));
    app.add_flag("-w", no_warnings, "report no warnings");
    app.add_option("--depfile", depfile, "write the files read, as a make rule, for build systems")
        ->type_name("FILE");
    app.footer(std::string("Errors are printed as file:line:column: error: message; on any "
                           "error no file is written.\n") +
               warnings_help() + orv::util::EXIT_STATUS_HELP);
    if (const auto status = orv::util::parse_command_line(app, argc, argv)) return *status;
    for (const auto& d : defines) {
        // Split at the first '=': -DN gives N as 1, -DN=a=b gives N as a=b, and -DN= gives N an
        // empty value.
        const size_t eq = d.find('=');
        if (eq == std::string::npos)
            options.defines.emplace_back(d, "1");
        else
            options.defines.emplace_back(d.substr(0, eq), d.substr(eq + 1));
    }
    apply_warning_options(warnings, options.warnings);
    // -w is kept in its own flag, apart from the per-warning choices set just above.
    options.warnings.none = no_warnings;
    options.debug_markers = debug;
    options.optimize = level > 0;
    // Default name: the source's, with .s under -S and .orv otherwise, as in t.c to t.orv.
    if (output.empty())
        output = std::filesystem::path(source).replace_extension(assembly ? ".s" : ".orv").string();

    // morvane.h, shipped with the tools, after the folders the user names.
    options.include_dirs.push_back(
        std::filesystem::path(orv::util::installed_file("include/morvane.h"))
            .parent_path()
            .string());
    const auto result = orv::cc::compile_file(source, options);
    // The compiler's messages, warnings included, are printed whether or not compiling succeeded.
    std::fputs(result.messages.c_str(), stderr);
    if (!result.ok) {
        std::fprintf(stderr, "orvcc: %d error%s, no output written\n", result.errors,
                     result.errors == 1 ? "" : "s");
        return orv::util::STATUS_FAILURE;
    }
    // -S writes the assembly text; otherwise the image bytes, viewed without a copy.
    const std::string_view program =
        assembly ? std::string_view(result.assembly)
                 : std::string_view(reinterpret_cast<const char*>(result.image.data()),
                                    result.image.size());
    if (!write_or_report(output, program)) return orv::util::STATUS_FAILURE;
    if (debug) {
        // The map is written with -g even under -S, beside the output: out.orv gives out.map.
        const std::string map = std::filesystem::path(output).replace_extension(".map").string();
        if (!write_or_report(map, result.map)) return orv::util::STATUS_FAILURE;
    }
    // The debug file needs -g, no -S and debug information from the compiler; when the compiler
    // gives none it is skipped without a message.
    if (debug && !assembly && result.debug_info &&
        !orv::assembler::write_debug_file(*result.debug_info, "orvcc", "orvcc " ORV_VERSION,
                                          output))
        return orv::util::STATUS_FAILURE;
    if (!depfile.empty() &&
        !write_or_report(depfile, orv::assembler::make_dependency_rule(output, result.files)))
        return orv::util::STATUS_FAILURE;
    return orv::util::STATUS_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    return orv::util::run_tool("orvcc", [&] { return run(argc, argv); });
}
