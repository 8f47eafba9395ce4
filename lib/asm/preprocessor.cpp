// Include files and macro expansion.
#include "lib/asm/preprocessor.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "lib/asm/lexer.h"
#include "lib/asm/mnemonics.h"
#include "lib/util/gbk.h"

namespace orv::assembler {

namespace {

// The depth grows by one for each include and for each macro expansion, so the two together share
// this limit.
constexpr int kMaxDepth = 32; // nesting of includes and macro expansions

struct BodyLine {
    std::string text;
    std::string file;
    int line = 0;
};

struct Macro {
    std::vector<std::string> parameters;
    std::vector<BodyLine> body;
    std::string file;
    int line = 0;
};

// Lines split on '\n' with one trailing '\r' removed; "a\r\nb" gives "a" and "b". A final newline
// adds no empty line, while empty lines in the middle are kept so that line numbers stay right.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    // A UTF-8 byte order mark at the start of a file is not part of the first line.
    const std::string_view body =
        text.rfind("\xEF\xBB\xBF", 0) == 0 ? std::string_view(text).substr(3) : text;
    for (char c : body) {
        if (c == '\n') {
            if (!current.empty() && current.back() == '\r') current.pop_back();
            lines.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        if (current.back() == '\r') current.pop_back();
        lines.push_back(std::move(current));
    }
    return lines;
}

// Raw \x bytes are appended unchanged and code points are UTF-8 encoded, so the file name keeps
// the literal's bytes exactly.
std::string utf8_of_units(const std::vector<StringUnit>& units) {
    std::string s;
    for (const auto& u : units) {
        if (u.raw_byte)
            s += static_cast<char>(u.value);
        else
            s += util::utf8_of(u.value);
    }
    return s;
}

// Index of the first token after the leading "label:" pairs.
size_t statement_start(const std::vector<Token>& tokens) {
    // Skips Name-Colon pairs; "a: b: nop" gives 4, the index of "nop".
    size_t i = 0;
    while (i + 1 < tokens.size() && tokens[i].kind == TokenKind::Name &&
           tokens[i + 1].kind == TokenKind::Colon)
        i += 2;
    return i;
}

class Preprocessor {
public:
    Preprocessor(const std::vector<std::string>& include_dirs, const FileReader& reader)
        : include_dirs_(include_dirs), reader_(reader) {}

    // The main file is the first entry of files. Macro names come out sorted by std::map order,
    // and when expansion limits stopped the run the lines are cleared while the errors are kept.
    PreprocessResult run(const std::string& text, const std::string& name) {
        result_.files.push_back(name);
        process_file(text, name, 0);
        for (const auto& [macro_name, macro] : macros_) result_.macro_names.push_back(macro_name);
        if (result_.stopped) result_.lines = {};
        return std::move(result_);
    }

private:
    void error(const std::string& file, int line, int column, std::string message,
               const std::string& context = {}) {
        result_.errors.push_back({file, line, column, message + context});
    }

    void process_file(const std::string& text, const std::string& file, int depth) {
        // include_stack_ holds every file currently being read, so include() can detect a file
        // that includes itself directly or through others.
        include_stack_.push_back(file);
        const auto lines = split_lines(text);
        for (size_t i = 0; i < lines.size() && !result_.stopped; ++i)
            process_line(lines[i], file, static_cast<int>(i) + 1, {}, depth);
        // A definition still open at the end of the file where it started is reported at its
        // .macro line and dropped; comparing defining_file_ keeps the end of an included file from
        // closing a definition begun by its includer.
        if (defining_ && defining_file_ == file) {
            error(defining_->file, defining_->line, 1,
                  "macro '" + defining_name_ + "' has no .endm");
            defining_.reset();
        }
        include_stack_.pop_back();
    }

    void process_line(const std::string& text, const std::string& file, int line,
                      const std::string& context, int depth) {
        // Only the tokens are used here: the line is lexed to find its leading labels and keyword.
        const LexedLine lexed = lex_line(text);
        const auto& tokens = lexed.tokens;
        const size_t start = statement_start(tokens);
        const Token* head = start < tokens.size() && tokens[start].kind == TokenKind::Name
                                ? &tokens[start]
                                : nullptr;
        const std::string keyword = head ? to_upper(head->text) : std::string();

        // While a macro is being defined, every line except .endm and a nested .macro is stored
        // unexpanded, includes and macro uses included. The stored text is expanded only when the
        // macro is used.
        if (defining_) {
            if (keyword == ".ENDM") {
                // Assignment replaces any earlier definition under the same name, even one
                // reported as a duplicate.
                macros_[defining_name_] = std::move(*defining_);
                defining_.reset();
            } else if (keyword == ".MACRO") {
                error(file, line, head->column, "a macro cannot be defined inside another",
                      context);
            } else {
                defining_->body.push_back({text, file, line});
            }
            return;
        }
        if (keyword == ".MACRO") {
            if (start != 0) error(file, line, 1, "a label cannot stand before .macro", context);
            begin_macro(tokens, start, file, line, context);
            return;
        }
        if (keyword == ".ENDM") {
            error(file, line, head->column, ".endm without .macro", context);
            return;
        }
        if (keyword == ".INCLUDE") {
            // Labels in front of .include are emitted as a line of their own (the text up to the
            // keyword), so they stay in the output.
            if (start != 0) emit(text.substr(0, tokens[start].begin), file, line, context);
            include(tokens, start, file, line, context, depth);
            return;
        }
        if (head) {
            // Macro lookup uses the name exactly as written, so unlike keywords it is
            // case-sensitive.
            const auto it = macros_.find(head->text);
            if (it != macros_.end()) {
                if (start != 0) emit(text.substr(0, head->begin), file, line, context);
                expand(it->first, it->second, text, tokens, start, file, line, context, depth);
                return;
            }
        }
        emit(text, file, line, context);
    }

    void emit(std::string text, const std::string& file, int line, const std::string& context) {
        // Inside an expansion, every emitted line also records where the outermost macro use was,
        // so later errors can point back to it.
        if (expanding_ > 0)
            result_.lines.push_back(
                {std::move(text), file, line, context, use_.file, use_.line, use_.column});
        else
            result_.lines.push_back({std::move(text), file, line, context, {}, 0, 0});
    }

    void begin_macro(const std::vector<Token>& tokens, size_t start, const std::string& file,
                     int line, const std::string& context) {
        // Without a name the definition is still collected up to .endm, under an empty name.
        if (start + 1 >= tokens.size() || tokens[start + 1].kind != TokenKind::Name) {
            error(file, line, tokens[start].column, ".macro needs a name", context);
            defining_name_.clear();
        } else {
            defining_name_ = tokens[start + 1].text;
            if (find_instruction(defining_name_) || defining_name_[0] == '.' ||
                to_upper(defining_name_) == "SYS") {
                error(file, line, tokens[start + 1].column,
                      "macro name '" + defining_name_ + "' is an instruction or directive",
                      context);
            } else if (macros_.count(defining_name_)) {
                error(file, line, tokens[start + 1].column,
                      "macro '" + defining_name_ + "' is already defined", context);
            }
        }
        Macro macro;
        macro.file = file;
        macro.line = line;
        for (size_t i = start + 2; i < tokens.size(); ++i) {
            // Parameters come at even distances from .macro and commas at odd ones: in ".macro m
            // a, b" a is at start+2, the comma at start+3 and b at start+4.
            const bool expect_name = (i - start) % 2 == 0;
            if (expect_name && tokens[i].kind == TokenKind::Name) {
                macro.parameters.push_back(tokens[i].text);
            } else if (!expect_name && tokens[i].kind == TokenKind::Comma) {
                continue;
            } else {
                error(file, line, tokens[i].column,
                      "macro parameters are names separated by commas", context);
                break;
            }
        }
        // defining_ is set even after the errors above, so the body lines are still consumed up to
        // .endm and not processed as ordinary code.
        defining_ = std::move(macro);
        defining_file_ = file;
    }

    void include(const std::vector<Token>& tokens, size_t start, const std::string& file, int line,
                 const std::string& context, int depth) {
        // After any labels the line must hold exactly two tokens: the keyword and one string
        // literal.
        if (start + 2 != tokens.size() || tokens[start + 1].kind != TokenKind::String) {
            error(file, line, tokens[start].column, ".include needs one file name in quotes",
                  context);
            return;
        }
        const std::string wanted = utf8_of_units(tokens[start + 1].units);
        if (depth >= kMaxDepth) {
            error(file, line, tokens[start].column, "includes nested too deeply", context);
            return;
        }
        namespace fs = std::filesystem;
        std::vector<std::string> candidates;
        const fs::path wanted_path(wanted);
        // A relative name is tried first beside the including file, then in each include directory
        // in order; the first candidate the reader returns content for is used.
        if (wanted_path.is_absolute()) {
            candidates.push_back(wanted);
        } else {
            candidates.push_back((fs::path(file).parent_path() / wanted_path).string());
            for (const auto& dir : include_dirs_)
                candidates.push_back((fs::path(dir) / wanted_path).string());
        }
        for (const auto& candidate : candidates) {
            auto content = reader_(candidate);
            if (!content) continue;
            for (const auto& open : include_stack_)
                if (fs::weakly_canonical(open) == fs::weakly_canonical(candidate)) {
                    error(file, line, tokens[start + 1].column, "'" + wanted + "' includes itself",
                          context);
                    return;
                }
            // Every file actually read is added to files, after the main file.
            result_.files.push_back(candidate);
            process_file(*content, candidate, depth + 1);
            return;
        }
        error(file, line, tokens[start + 1].column, "cannot read include file '" + wanted + "'",
              context);
    }

    void expand(const std::string& name, const Macro& macro, const std::string& text,
                const std::vector<Token>& tokens, size_t start, const std::string& file, int line,
                const std::string& context, int depth) {
        if (depth >= kMaxDepth) {
            error(file, line, tokens[start].column,
                  "macro '" + name + "' expands too deeply (recursive?)", context);
            return;
        }
        std::vector<std::string> args;
        size_t first = start + 1;
        int parens = 0;
        // The loop runs one step past the last token so that the final argument closes at the line
        // end; commas inside parentheses do not split, so "m (1,2), 3" gives the arguments "(1,2)"
        // and "3".
        for (size_t i = start + 1; i <= tokens.size(); ++i) {
            const bool at_end = i == tokens.size();
            if (!at_end && tokens[i].kind == TokenKind::LParen) ++parens;
            if (!at_end && tokens[i].kind == TokenKind::RParen) --parens;
            if (at_end || (tokens[i].kind == TokenKind::Comma && parens == 0)) {
                if (first == i) {
                    // A use with no arguments at all is accepted, but an empty argument between
                    // commas, or after a trailing comma, is an error; at the line end the column
                    // is one past the end of the text.
                    if (!(at_end && args.empty())) {
                        error(file, line,
                              at_end ? static_cast<int>(text.size()) + 1 : tokens[i].column,
                              "empty macro argument", context);
                        return;
                    }
                } else {
                    // The argument is the source slice from its first token to its last, so its
                    // spacing and spelling are kept exactly.
                    args.push_back(
                        text.substr(tokens[first].begin, tokens[i - 1].end - tokens[first].begin));
                }
                first = i + 1;
            }
        }
        if (args.size() != macro.parameters.size()) {
            error(file, line, tokens[start].column,
                  "macro '" + name + "' takes " + std::to_string(macro.parameters.size()) +
                      " arguments, " + std::to_string(args.size()) + " given",
                  context);
            return;
        }
        if (result_.stopped) return;
        // "\@" in the body becomes "_" plus a counter shared by the whole run, so a label loop\@
        // becomes loop_1 in one expansion and loop_2 in the next.
        const std::string unique = "_" + std::to_string(++expansions_);
        const std::string where =
            " (in macro '" + name + "' used at " + file + ":" + std::to_string(line) + ")";
        if (expanding_ == 0) use_ = {file, line, tokens[start].column};
        ++expanding_;
        for (const auto& body : macro.body) {
            std::string expanded;
            for (size_t i = 0; i < body.text.size(); ++i) {
                // The replacement works on raw text before lexing, so it applies inside string
                // literals as well.
                if (body.text[i] == '\\' && i + 1 < body.text.size() && body.text[i + 1] == '@') {
                    expanded += unique;
                    ++i;
                } else {
                    expanded += body.text[i];
                }
            }
            const LexedLine lexed = lex_line(expanded);
            // Tokens are replaced from last to first so that each replacement leaves the offsets
            // of earlier tokens valid; only Name tokens matching a parameter exactly are replaced.
            for (auto it = lexed.tokens.rbegin(); it != lexed.tokens.rend(); ++it) {
                if (it->kind != TokenKind::Name) continue;
                for (size_t p = 0; p < macro.parameters.size(); ++p)
                    if (macro.parameters[p] == it->text) {
                        expanded.replace(it->begin, it->end - it->begin, args[p]);
                        break;
                    }
            }
            if (!within_expansion_bounds(expanded.size() + where.size() + context.size())) break;
            // The expanded line goes through process_line again, so nested macro uses expand at
            // depth+1, and the context grows by one "(in macro ...)" clause per level.
            process_line(expanded, body.file, body.line, where + context, depth + 1);
        }
        --expanding_;
        // Only the outermost expansion reports the limit, so the message appears once, at the use
        // in the source; kMaxExpandedBytes >> 20 gives the limit in MiB.
        if (result_.stopped && expanding_ == 0)
            error(file, line, tokens[start].column,
                  "macro '" + name + "' expands to more than " + std::to_string(kMaxExpandedLines) +
                      " lines or " + std::to_string(kMaxExpandedBytes >> 20) +
                      " MiB of text; assembly stops here",
                  context);
    }

    // Counts one line of a macro body about to be expanded; false once the run
    // has produced more than the bounds allow.
    bool within_expansion_bounds(size_t bytes) {
        if (result_.stopped) return false;
        ++expanded_lines_;
        // The bytes counted include the context strings that each emitted line carries, not just
        // the expanded text.
        expanded_bytes_ += bytes;
        if (expanded_lines_ <= kMaxExpandedLines && expanded_bytes_ <= kMaxExpandedBytes)
            return true;
        // Once stopped, process_file stops reading lines, every expansion loop breaks, and later
        // uses return without expanding.
        result_.stopped = true;
        return false;
    }

    const std::vector<std::string>& include_dirs_;
    const FileReader& reader_;
    PreprocessResult result_;
    std::map<std::string, Macro> macros_;
    std::optional<Macro> defining_;
    std::string defining_name_;
    std::string defining_file_;
    std::vector<std::string> include_stack_;
    int expansions_ = 0;
    int expanding_ = 0; // macro expansions under way, nested
    struct {
        std::string file;
        int line = 0, column = 0;
    } use_; // the outermost macro use under way
    size_t expanded_lines_ = 0;
    size_t expanded_bytes_ = 0;
};

} // namespace

std::optional<std::string> read_file_from_disk(const std::string& path) {
    std::error_code ec;
    // Only regular files are read; directories and missing paths give nullopt, and include() then
    // tries the next candidate.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    // Binary mode keeps the bytes unchanged; '\r' and a byte order mark are handled in
    // split_lines.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return content.str();
}

PreprocessResult preprocess(const std::string& text, const std::string& name,
                            const std::vector<std::string>& include_dirs,
                            const FileReader& reader) {
    // A new Preprocessor per call; its include_dirs_ and reader_ are references to this call's
    // arguments, which live until run returns.
    return Preprocessor(include_dirs, reader).run(text, name);
}

} // namespace orv::assembler
