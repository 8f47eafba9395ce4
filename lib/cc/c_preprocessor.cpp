// Directives, macro expansion and #if expressions.
#include "lib/cc/c_preprocessor.h"

#include <filesystem>
#include <map>
#include <set>

#include "lib/cc/operators.h"

namespace orv::cc {
namespace {

// A file at depth d may include only while d + 1 < 40. The main file is depth 0, so a chain holds
// at most 40 files.
constexpr int kMaxIncludeDepth = 40;
// Each macro rescan and each argument pre-expansion adds one level. Past 200, `expand` reports an
// error and gives no tokens.
constexpr int kMaxExpansionDepth = 200;
// Bounds the tokens a file may expand to (a few megabytes of memory).
constexpr size_t kMaxTokens = 500'000;

// For "...", the name "__VA_ARGS__" is added as the last parameter, so the variadic argument is
// looked up like any other. The body holds the replacement tokens without the lexer's End token.
struct Macro {
    bool function_like = false;
    bool variadic = false;
    std::vector<std::string> params;
    Tokens body;
};

// There is one entry per open #if group, on a stack. `taken` makes only the first true branch
// compile. A group opened inside skipped text has `outer_active` false, so none of its branches
// compile and none of its conditions are evaluated.
struct Conditional {
    bool outer_active = true; // the lines around the group are compiled
    bool active = false;      // this branch is compiled
    bool taken = false;       // some branch of the group was taken
    bool else_seen = false;
    SourcePos pos;
};

// `run` lexes each file in `process`, where text lines gather into a pending list and directive
// lines go to `directive`. The pending list is macro-expanded into `out_` before each directive,
// so expansion sees exactly the macros defined up to that point. The macro table, the conditional
// stack, the output and the size flag are shared across the main file and all of its includes.
class Preprocessor {
public:
    // `__ORVCC__` is defined first and the -D values after it, in order. A -D of the same name, or
    // a later duplicate, replaces the earlier definition.
    Preprocessor(const PreprocessOptions& options, Diagnostics& diagnostics)
        : options_(options), diag_(diagnostics) {
        define_builtin("__ORVCC__", "1");
        for (const auto& [name, value] : options.defines) define_builtin(name, value);
    }

    // Included files are appended to `files_` as they are found, after the main file. The single
    // End token takes the position where the main file ended.
    PreprocessResult run(const std::string& path, const std::string& text) {
        files_.push_back(path);
        process(path, text, 0);
        Token end;
        end.kind = TokenKind::End;
        end.pos = last_pos_;
        out_.push_back(end);
        return {std::move(out_), std::move(files_)};
    }

private:
    // The value is lexed into a scratch diagnostics object, so its lexing errors collapse into one
    // -D error. The macro is defined even then. `pop_back` drops the lexer's End token. Each body
    // token gets file -1 so none points into the scratch file.
    void define_builtin(const std::string& name, const std::string& value) {
        Diagnostics scratch;
        const int file = scratch.add_file("<command line>", value);
        Macro m;
        m.body = lex(value, file, scratch);
        m.body.pop_back();
        for (auto& t : m.body) t.pos = {-1, 0, 0};
        if (scratch.error_count() > 0)
            diag_.error({-1, 0, 0}, "invalid value of -D " + name + ": '" + value + "'");
        macros_[name] = std::move(m);
    }

    // A '#' counts as a directive only as the first token of a line. `conditional_depth` records
    // how many groups were open on entry, so an #if left open in this file is reported and closed
    // here and does not leak into the file that included it.
    void process(const std::string& path, const std::string& text, int depth) {
        const int file = diag_.add_file(path, text);
        const Tokens tokens = lex(text, file, diag_);
        const size_t conditional_depth = conditionals_.size();
        Tokens pending;
        size_t i = 0;
        // The lexer's End token is the sentinel, so no bounds check is needed.
        while (tokens[i].kind != TokenKind::End) {
            if (tokens[i].line_start && tokens[i].is("#")) {
                // A directive: the tokens up to the end of its line.
                const Token hash = tokens[i++];
                Tokens line;
                while (tokens[i].kind != TokenKind::End && !tokens[i].line_start)
                    line.push_back(tokens[i++]);
                // Flushing first gives ordering: with "#define A 1", A, "#undef A", A, the first A
                // expands to 1 and the second stays A. A macro call therefore cannot take
                // arguments across a directive line.
                flush(pending);
                directive(hash, line, path, depth);
                continue;
            }
            // Tokens in skipped branches are dropped here.
            if (active()) pending.push_back(tokens[i]);
            ++i;
        }
        flush(pending);
        last_pos_ = tokens[i].pos;
        while (conditionals_.size() > conditional_depth) {
            diag_.error(conditionals_.back().pos, "#if without #endif");
            conditionals_.pop_back();
        }
    }

    // With no open group, everything is compiled.
    bool active() const { return conditionals_.empty() || conditionals_.back().active; }

    // The list is expanded from scratch, with no active macros and at depth 0. If the result would
    // push the whole output past kMaxTokens, it is discarded and the error is reported once.
    void flush(Tokens& pending) {
        if (pending.empty()) return;
        Tokens expanded = expand(pending, {}, 0);
        if (out_.size() + expanded.size() > kMaxTokens) {
            if (!too_large_) diag_.error(pending.front().pos, "macro expansion is too large");
            too_large_ = true;
        } else {
            for (auto& t : expanded) out_.push_back(std::move(t));
        }
        pending.clear();
    }

    // `line` excludes the '#'. Conditional directives are handled even in skipped text, so nesting
    // stays balanced. Every other directive, including an unknown one, is ignored there.
    void directive(const Token& hash, const Tokens& line, const std::string& path, int depth) {
        if (line.empty()) return; // the null directive
        const Token& name = line[0];
        const std::string& d = name.text;
        if (d == "if" || d == "ifdef" || d == "ifndef") {
            Conditional c;
            // A group nested in skipped text inherits inactivity, and its condition is never
            // parsed.
            c.outer_active = active();
            c.pos = hash.pos;
            if (c.outer_active) {
                if (d == "if") {
                    c.active = evaluate_condition(name, line) != 0;
                } else if (line.size() < 2 || line[1].kind != TokenKind::Identifier) {
                    diag_.error(name.pos, "#" + d + " needs a macro name");
                } else {
                    // `ifndef X` with X undefined gives (false) == (false), which is true.
                    c.active = (macros_.count(line[1].text) > 0) == (d == "ifdef");
                }
            }
            c.taken = c.active;
            conditionals_.push_back(c);
            return;
        }
        if (d == "elif" || d == "else" || d == "endif") {
            if (conditionals_.empty()) {
                diag_.error(name.pos, "#" + d + " without #if");
                return;
            }
            Conditional& c = conditionals_.back();
            if (d == "endif") {
                conditionals_.pop_back();
                return;
            }
            // After #else, any further #elif or #else is reported and the rest of the group is
            // skipped until #endif.
            if (c.else_seen) {
                diag_.error(name.pos, "#" + d + " after #else");
                c.active = false;
                return;
            }
            if (d == "else") {
                c.else_seen = true;
                c.active = c.outer_active && !c.taken;
            } else {
                // The && short-circuits. For "#if 0 / #elif 1 / #elif X", once the first #elif is
                // taken, the second condition is never evaluated, so its errors are not reported.
                c.active = c.outer_active && !c.taken && evaluate_condition(name, line) != 0;
            }
            c.taken = c.taken || c.active;
            return;
        }
        if (!active()) return;
        if (d == "define") return define(name, line);
        if (d == "undef") {
            if (line.size() < 2 || line[1].kind != TokenKind::Identifier)
                diag_.error(name.pos, "#undef needs a macro name");
            else
                macros_.erase(line[1].text);
            return;
        }
        if (d == "include") return include(name, line, path, depth);
        if (d == "error" || d == "warning") {
            std::string message;
            // Tokens are joined with one space wherever the source had any.
            for (size_t k = 1; k < line.size(); ++k)
                message += (k > 1 && line[k].space_before ? " " : "") + line[k].text;
            if (d == "error")
                diag_.error(hash.pos, "#error " + message);
            else
                diag_.warning(Warning::Cpp, hash.pos, "#warning " + message);
            return;
        }
        if (d == "pragma") return;
        diag_.error(name.pos, "unknown directive '#" + d + "'");
    }

    // A macro is function-like only when '(' follows its name with no space between. "#define F
    // (x)" is object-like with body "(x)". A redefinition replaces the earlier one without a
    // check.
    void define(const Token& directive_name, const Tokens& line) {
        if (line.size() < 2 || line[1].kind != TokenKind::Identifier) {
            diag_.error(directive_name.pos, "#define needs a macro name");
            return;
        }
        const Token& name = line[1];
        if (name.text == "defined") {
            diag_.error(name.pos, "'defined' cannot be a macro name");
            return;
        }
        Macro m;
        size_t k = 2;
        if (k < line.size() && line[k].is("(") && !line[k].space_before) {
            m.function_like = true;
            ++k;
            bool closed = false;
            while (k < line.size()) {
                if (line[k].is(")")) {
                    closed = true;
                    ++k;
                    break;
                }
                if (line[k].is("...")) {
                    m.variadic = true;
                    m.params.push_back("__VA_ARGS__");
                } else if (line[k].kind == TokenKind::Identifier) {
                    m.params.push_back(line[k].text);
                } else {
                    diag_.error(line[k].pos, "expected a parameter name");
                    return;
                }
                ++k;
                if (k < line.size() && line[k].is(",")) {
                    if (m.variadic) {
                        diag_.error(line[k].pos, "'...' must be the last parameter");
                        return;
                    }
                    ++k;
                }
            }
            if (!closed) {
                diag_.error(name.pos, "missing ')' in the parameters of macro '" + name.text + "'");
                return;
            }
        }
        // Everything after the parameter list, or after the name, is the body.
        m.body.assign(line.begin() + static_cast<long>(k), line.end());
        for (size_t b = 0; b < m.body.size(); ++b) {
            if (m.body[b].is("##") && (b == 0 || b + 1 == m.body.size())) {
                diag_.error(m.body[b].pos, "'##' cannot be at either end of a macro");
                return;
            }
            // The '#' rule applies only to function-like macros; in an object-like body, '#' is an
            // ordinary token.
            if (m.function_like && m.body[b].is("#") &&
                (b + 1 == m.body.size() || param_index(m, m.body[b + 1]) < 0)) {
                diag_.error(m.body[b].pos, "'#' must be followed by a macro parameter");
                return;
            }
        }
        macros_[name.text] = std::move(m);
    }

    // A line that starts with neither a string nor '<' is macro-expanded first and then read as
    // either form. A quoted name is searched for beside the including file and then in the include
    // dirs; an <...> name only in the include dirs. The first candidate the reader returns wins. A
    // file included twice is recorded and processed twice.
    void include(const Token& directive_name, const Tokens& line, const std::string& path,
                 int depth) {
        std::string file;
        bool quoted = false;
        Tokens rest(line.begin() + 1, line.end());
        if (!rest.empty() && rest[0].kind != TokenKind::String && !rest[0].is(Op::Lt))
            rest = expand(rest, {}, 0);
        if (!rest.empty() && rest[0].kind == TokenKind::String) {
            file = rest[0].bytes;
            quoted = true;
        } else if (!rest.empty() && rest[0].is(Op::Lt)) {
            // The name is rebuilt from the spellings between '<' and '>', with a space wherever
            // the source had one. A missing '>' empties the name, which is reported below.
            size_t k = 1;
            for (; k < rest.size() && !rest[k].is(Op::Gt); ++k)
                file += (k > 1 && rest[k].space_before ? " " : "") + rest[k].text;
            if (k == rest.size()) file.clear();
        }
        if (file.empty()) {
            diag_.error(directive_name.pos, "#include expects \"FILE\" or <FILE>");
            return;
        }
        if (depth + 1 >= kMaxIncludeDepth) {
            diag_.error(directive_name.pos, "#include nested too deeply");
            return;
        }
        std::vector<std::string> candidates;
        if (quoted)
            candidates.push_back(
                (std::filesystem::path(path).parent_path() / file).lexically_normal().string());
        for (const auto& dir : options_.include_dirs)
            candidates.push_back((std::filesystem::path(dir) / file).lexically_normal().string());
        for (const auto& candidate : candidates) {
            if (auto text = options_.reader(candidate)) {
                files_.push_back(candidate);
                process(candidate, *text, depth + 1);
                return;
            }
        }
        diag_.error(rest[0].pos, "cannot find the include file '" + file + "'");
    }

    // Gives -1 for a non-identifier or a non-parameter, otherwise the index into `params` and into
    // the argument list.
    static int param_index(const Macro& m, const Token& t) {
        if (t.kind != TokenKind::Identifier) return -1;
        for (size_t k = 0; k < m.params.size(); ++k)
            if (m.params[k] == t.text) return static_cast<int>(k);
        return -1;
    }

    // Macro expansion of a token list; `active` holds the macros being expanded.
    Tokens expand(const Tokens& in, const std::set<std::string>& active, int depth) {
        // Once the size flag is set, every later expansion gives nothing, so the run finishes
        // quickly after one report.
        Tokens out;
        if (too_large_) return out; // reported once; nothing more is expanded
        if (depth > kMaxExpansionDepth) {
            if (!in.empty()) diag_.error(in.front().pos, "macro expansion nested too deeply");
            return out;
        }
        for (size_t i = 0; i < in.size(); ++i) {
            const Token& t = in[i];
            if (out.size() > kMaxTokens) {
                if (!too_large_) diag_.error(t.pos, "macro expansion is too large");
                too_large_ = true;
                return out;
            }
            // A painted token (`no_expand`) is never expanded again, even on a later rescan. With
            // "#define X X", the X comes out once and stays X.
            if (t.kind != TokenKind::Identifier || t.no_expand) {
                out.push_back(t);
                continue;
            }
            // Macro body tokens take the use-site position (see below), so __LINE__ in a macro
            // body gives the line of the outermost use.
            if (t.text == "__LINE__" || t.text == "__FILE__") {
                Token v = t;
                if (t.text == "__LINE__") {
                    v.kind = TokenKind::Number;
                    v.value = t.pos.line;
                    v.text = std::to_string(t.pos.line);
                } else {
                    v.kind = TokenKind::String;
                    v.bytes = diag_.file_name(t.pos.file);
                    v.text = "\"" + v.bytes + "\"";
                }
                out.push_back(v);
                continue;
            }
            const auto found = macros_.find(t.text);
            if (found == macros_.end()) {
                out.push_back(t);
                continue;
            }
            if (active.count(t.text)) {
                Token painted = t;
                painted.no_expand = true;
                out.push_back(painted);
                continue;
            }
            const Macro& m = found->second;
            std::vector<Tokens> args;
            if (m.function_like) {
                // Only the very next token is examined. A function-like name without '(' passes
                // through as a plain identifier.
                if (i + 1 >= in.size() || !in[i + 1].is("(")) {
                    out.push_back(t);
                    continue;
                }
                // Commas at parenthesis level 0 split arguments. In a variadic macro, once every
                // named parameter has its argument, the last one keeps further commas. For F(a,
                // ...) called as F(1,2,3), the arguments are "1" and "2,3".
                size_t k = i + 2;
                int level = 0;
                args.emplace_back();
                bool closed = false;
                for (; k < in.size(); ++k) {
                    if (in[k].is("(")) ++level;
                    if (in[k].is(")")) {
                        if (level == 0) {
                            closed = true;
                            break;
                        }
                        --level;
                    }
                    if (in[k].is(",") && level == 0 &&
                        !(m.variadic && args.size() == m.params.size())) {
                        args.emplace_back();
                        continue;
                    }
                    args.back().push_back(in[k]);
                }
                if (!closed) {
                    diag_.error(t.pos, "unterminated call of macro '" + t.text + "'");
                    return out;
                }
                // F() on a macro without parameters has no arguments. A one-parameter macro gets
                // one empty argument instead.
                if (m.params.empty() && args.size() == 1 && args[0].empty()) args.clear();
                // For F(a, ...) called as F(1), __VA_ARGS__ is empty.
                if (m.variadic && args.size() + 1 == m.params.size()) args.emplace_back();
                if (args.size() != m.params.size()) {
                    diag_.error(t.pos, "macro '" + t.text + "' takes " +
                                           std::to_string(m.params.size()) + " argument" +
                                           (m.params.size() == 1 ? "" : "s") + ", not " +
                                           std::to_string(args.size()));
                    // On a count mismatch, the whole call, up to its ')', is dropped and scanning
                    // continues after it.
                    i = k;
                    continue;
                }
                i = k;
            }
            // All produced tokens take the use-site position. The first inherits the name's
            // spacing. The line-start mark is cleared so no token carries it over from the
            // definition line.
            Tokens body = substitute(m, args, active, depth, t.pos);
            for (size_t b = 0; b < body.size(); ++b) {
                body[b].pos = t.pos;
                if (b == 0) body[b].space_before = t.space_before;
                body[b].line_start = false;
            }
            // The rescan runs with this macro added to the active set, so a reference to itself is
            // painted rather than expanded again.
            std::set<std::string> inner = active;
            inner.insert(t.text);
            Tokens result = expand(body, inner, depth + 1);
            // A function-like macro named last in an expansion does not take its
            // arguments from the tokens that follow the expansion.
            for (auto& r : result) out.push_back(std::move(r));
        }
        return out;
    }

    // The body of `m` with its arguments put in; `at` is where the macro is used.
    Tokens substitute(const Macro& m, const std::vector<Tokens>& args,
                      const std::set<std::string>& active, int depth, SourcePos at) {
        // Arguments are pre-expanded with the caller's active set, not with this macro added.
        Tokens out;
        for (size_t b = 0; b < m.body.size(); ++b) {
            const Token& t = m.body[b];
            // Only in function-like macros does '#' before a parameter become a string literal of
            // the raw argument.
            if (m.function_like && t.is("#") && b + 1 < m.body.size()) {
                const int p = param_index(m, m.body[b + 1]);
                if (p >= 0) {
                    out.push_back(stringify(args[p], t));
                    ++b;
                    continue;
                }
            }
            // The left operand is the last token already produced. The right operand is the next
            // body token, or the raw unexpanded argument when that token is a parameter. An empty
            // argument leaves the left token unchanged. Argument tokens after the first follow the
            // pasted token.
            if (t.is("##") && b + 1 < m.body.size() && !out.empty()) {
                const Token& right_token = m.body[b + 1];
                Tokens right;
                const int p = m.function_like ? param_index(m, right_token) : -1;
                if (p >= 0)
                    right = args[p];
                else
                    right.push_back(right_token);
                ++b;
                if (right.empty()) continue;
                Token left = out.back();
                out.pop_back();
                out.push_back(paste(left, right.front()));
                for (size_t r = 1; r < right.size(); ++r) out.push_back(right[r]);
                continue;
            }
            const int p = m.function_like ? param_index(m, t) : -1;
            if (p >= 0) {
                // An argument right before '##' is inserted unexpanded, so it can be pasted as
                // written.
                const bool before_paste = b + 1 < m.body.size() && m.body[b + 1].is("##");
                Tokens value = before_paste ? args[p] : expand(args[p], active, depth + 1);
                if (out.size() + value.size() > kMaxTokens) {
                    if (!too_large_) diag_.error(at, "macro expansion is too large");
                    too_large_ = true;
                    return out;
                }
                for (size_t v = 0; v < value.size(); ++v) {
                    // The argument's first token takes the parameter's spacing in the body.
                    if (v == 0) value[v].space_before = t.space_before;
                    out.push_back(value[v]);
                }
                continue;
            }
            out.push_back(t);
        }
        return out;
    }

    // With "#define S(x) #x", S(a  +b) gives "a +b": runs of space become one, and a leading space
    // is dropped.
    Token stringify(const Tokens& arg, const Token& at) {
        std::string text;
        for (size_t k = 0; k < arg.size(); ++k) {
            if (k > 0 && arg[k].space_before) text += ' ';
            text += arg[k].text;
        }
        Token s = at;
        s.kind = TokenKind::String;
        s.text = "\"" + text + "\"";
        // The literal's bytes: the text with the escapes of its own literals kept.
        s.bytes = text;
        return s;
    }

    // The spellings are joined and lexed again in a scratch object. The paste is valid only when
    // exactly one token comes out besides End: "x" and "1" give the identifier x1. On failure, the
    // error is reported and the left token is kept. The result is not painted, so the rescan may
    // expand it.
    Token paste(const Token& left, const Token& right) {
        const std::string text = left.text + right.text;
        Diagnostics scratch;
        const int file = scratch.add_file("<paste>", text);
        Tokens made = lex(text, file, scratch);
        if (scratch.error_count() > 0 || made.size() != 2) {
            diag_.error(left.pos, "pasting '" + left.text + "' and '" + right.text +
                                      "' does not give a valid token");
            return left;
        }
        Token t = made[0];
        t.pos = left.pos;
        t.space_before = left.space_before;
        t.line_start = false;
        return t;
    }

    // #if and #elif.
    int32_t evaluate_condition(const Token& directive_name, const Tokens& line) {
        // `defined X` and `defined(X)` are replaced by 1 or 0 before expansion, so the macro name
        // is tested and not expanded away. The number keeps the position of 'defined'.
        Tokens with_defined;
        for (size_t k = 1; k < line.size(); ++k) {
            if (line[k].is_identifier("defined")) {
                size_t n = k + 1;
                const bool paren = n < line.size() && line[n].is("(");
                if (paren) ++n;
                if (n >= line.size() || line[n].kind != TokenKind::Identifier) {
                    diag_.error(line[k].pos, "'defined' needs a macro name");
                    return 0;
                }
                Token v = line[k];
                v.kind = TokenKind::Number;
                v.value = macros_.count(line[n].text) ? 1 : 0;
                v.text = std::to_string(v.value);
                if (paren) {
                    ++n;
                    if (n >= line.size() || !line[n].is(")")) {
                        diag_.error(line[k].pos, "missing ')' after 'defined'");
                        return 0;
                    }
                }
                with_defined.push_back(v);
                k = n;
                continue;
            }
            with_defined.push_back(line[k]);
        }
        Tokens e = expand(with_defined, {}, 0);
        if (e.empty()) {
            diag_.error(directive_name.pos, "#" + directive_name.text + " needs an expression");
            return 0;
        }
        // Identifiers that survive expansion count as 0. With FOO undefined, "#if FOO == 0" is
        // true.
        for (auto& t : e) {
            if (t.kind == TokenKind::Identifier) {
                t.kind = TokenKind::Number;
                t.value = 0;
            }
        }
        // The End sentinel lets the parser look at e[k] without bounds checks.
        Token end;
        end.kind = TokenKind::End;
        end.pos = e.back().pos;
        e.push_back(end);
        size_t k = 0;
        bool ok = true;
        const int32_t value = conditional(e, k, ok, 0);
        if (ok && e[k].kind != TokenKind::End) {
            diag_.error(e[k].pos, "unexpected '" + e[k].text + "' in #" + directive_name.text);
            return 0;
        }
        return ok ? value : 0;
    }

    // The recursion is capped at nesting 200, here and in `unary`. Both arms of ?: are parsed and
    // folded, so an error in the unselected arm is still reported.
    int32_t conditional(const Tokens& e, size_t& k, bool& ok, int nesting) {
        if (nesting > 200) {
            if (ok) diag_.error(e[k].pos, "expression nested too deeply");
            ok = false;
            return 0;
        }
        const int32_t c = binary(e, k, ok, 1, nesting);
        if (!ok || !e[k].is("?")) return c;
        ++k;
        const int32_t a = conditional(e, k, ok, nesting + 1);
        if (!ok) return 0;
        if (!e[k].is(":")) {
            diag_.error(e[k].pos, "expected ':' in #if");
            ok = false;
            return 0;
        }
        ++k;
        const int32_t b = conditional(e, k, ok, nesting + 1);
        return c ? a : b;
    }

    // Binary operators that bind at least as tightly as min_prec (1 or more).
    int32_t binary(const Tokens& e, size_t& k, bool& ok, int min_prec, int nesting) {
        // This is precedence climbing. The right side only takes operators that bind more tightly,
        // so operators of one level group to the left. For 10-3-2: 10, then '-' with right side 3,
        // giving 7, then '-' with right side 2, giving 5. Both operands of && and || are always
        // parsed and folded.
        int32_t left = unary(e, k, ok, nesting);
        while (ok) {
            const Op op = e[k].spelled_operator();
            const int prec = operator_info(op).precedence;
            if (prec < min_prec) break; // 0 for a token that is no binary operator
            ++k;
            const int32_t right = binary(e, k, ok, prec + 1, nesting + 1);
            if (!ok) return 0;
            left = fold(op, left, right);
        }
        return left;
    }

    // A prefix operator recurses on its operand, and '(' restarts at the conditional level.
    // Numbers and character constants give their value as int32_t. Anything else is an error.
    int32_t unary(const Tokens& e, size_t& k, bool& ok, int nesting) {
        if (nesting > 200) {
            if (ok) diag_.error(e[k].pos, "expression nested too deeply");
            ok = false;
            return 0;
        }
        const Token& t = e[k];
        if (const Op prefix = operator_info(t.spelled_operator()).prefix; prefix != Op::None) {
            ++k;
            return fold(prefix, unary(e, k, ok, nesting + 1));
        }
        if (t.is("(")) {
            ++k;
            const int32_t v = conditional(e, k, ok, nesting + 1);
            if (ok && !e[k].is(")")) {
                diag_.error(e[k].pos, "expected ')' in #if");
                ok = false;
            }
            ++k;
            return v;
        }
        if (t.kind == TokenKind::Number || t.kind == TokenKind::Char) {
            ++k;
            return static_cast<int32_t>(t.value);
        }
        diag_.error(t.pos, t.kind == TokenKind::End ? std::string("#if expression ends too early")
                                                    : "unexpected '" + t.text + "' in #if");
        ok = false;
        return 0;
    }

    // The options and diagnostics are held by reference and must outlive the preprocessor.
    // `too_large_` is sticky for the whole run.
    const PreprocessOptions& options_;
    Diagnostics& diag_;
    std::map<std::string, Macro> macros_;
    std::vector<Conditional> conditionals_;
    Tokens out_;
    std::vector<std::string> files_;
    SourcePos last_pos_;
    bool too_large_ = false;
};

} // namespace

// A fresh preprocessor per call means no macros or open conditionals carry over from one call to
// the next.
PreprocessResult preprocess(const std::string& path, const std::string& text,
                            const PreprocessOptions& options, Diagnostics& diagnostics) {
    return Preprocessor(options, diagnostics).run(path, text);
}

} // namespace orv::cc
