// The compiler's stages in order: preprocess, parse, generate, assemble.
#include "lib/cc/compiler.h"

#include <algorithm>

#include "lib/asm/assembler.h"
#include "lib/cc/c_preprocessor.h"
#include "lib/cc/codegen.h"
#include "lib/cc/debug_output.h"
#include "lib/cc/parser.h"
#include "lib/cc/warnings.h"

namespace orv::cc {

CompileResult compile(const std::string& text, const std::string& path,
                      const CompileOptions& options) {
    CompileResult result;
    Diagnostics diagnostics;
    diagnostics.set_warning_options(options.warnings);
    PreprocessOptions pp;
    pp.include_dirs = options.include_dirs;
    pp.defines = options.defines;
    pp.reader = options.reader;
    // The files read are copied into the result before anything can fail, so a failed compile
    // still lists every file the preprocessor opened.
    PreprocessResult tokens = preprocess(path, text, pp, diagnostics);
    result.files = tokens.files;
    Program program;
    parse(tokens.tokens, program, diagnostics);
    Code code;
    DebugOutline outline;
    // error_count() leaves out warnings that -Werror promoted, so a promoted warning from
    // preprocessing or parsing still lets the warning checks and code generation run and report
    // more.
    if (diagnostics.error_count() == 0) {
        check_warnings(program, diagnostics);
        CodegenOptions cg;
        cg.debug_markers = options.debug_markers;
        cg.optimize = options.optimize;
        // The outline is filled only under -g; without it the code generator gets no outline to
        // record into.
        code = generate(program, cg, diagnostics, options.debug_markers ? &outline : nullptr);
    }
    // Promoted warnings are added back here, which is what makes -Werror fail the run before any
    // assembly is attempted.
    result.errors = diagnostics.error_count() + diagnostics.warnings_as_errors();
    result.warnings = diagnostics.warning_count();
    result.messages = diagnostics.format_all();
    if (result.errors > 0) return result;

    const std::string heading = "; " + path + ", compiled by orvcc\n";
    std::vector<int> mark_lines(static_cast<size_t>(outline.marks), -1);
    result.assembly = heading + assembly_text(code, &mark_lines);
    const assembler::AssemblyResult assembled = assembler::assemble(result.assembly, path + ".s");
    if (!assembled.ok()) {
        // The generated text is always valid; a failure here is the compiler's fault.
        for (const auto& e : assembled.errors)
            result.messages += "internal error: " + assembler::format_diagnostic(e) + "\n";
        // The count becomes the number of assembler errors alone, while messages keep the earlier
        // warnings and get the internal errors appended.
        result.errors = static_cast<int>(assembled.errors.size());
        return result;
    }
    result.image = assembled.image;
    // Each line reads as id, name and file, for example "3 main src/a.c".
    for (const auto& f : program.functions)
        result.map += std::to_string(f.id) + " " + f.symbol->name + " " + f.file + "\n";
    if (options.debug_markers) {
        // A mark's address is the offset of the text line after it, as assembled: the
        // listing has one entry per line of the text.
        const auto heading_lines = std::count(heading.begin(), heading.end(), '\n');
        std::vector<uint32_t> addresses(mark_lines.size(), 0);
        for (size_t n = 0; n < mark_lines.size(); ++n) {
            const size_t next = static_cast<size_t>(heading_lines + std::max(mark_lines[n], 0));
            addresses[n] = next < assembled.listing.size()
                               ? assembled.listing[next].offset
                               : static_cast<uint32_t>(assembled.image.size());
        }
        result.debug_info = debug_info(program, outline, addresses, result.image, diagnostics);
    }
    result.ok = true;
    return result;
}

// A file the reader cannot supply gets one error at position 0:0, formatted here directly; no
// preprocessing runs and result.files stays empty.
CompileResult compile_file(const std::string& path, const CompileOptions& options) {
    const auto text = options.reader(path);
    if (!text) {
        CompileResult result;
        result.errors = 1;
        result.messages = path + ":0:0: error: cannot read the file\n";
        return result;
    }
    return compile(*text, path, options);
}

} // namespace orv::cc
